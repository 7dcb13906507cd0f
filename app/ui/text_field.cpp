/*
 * Builds an input from a label, a line edit and a footer row shared by helper, error and counter.
 * The setters that touch the footer go through refreshFooter, which alone decides what the row
 * shows; typing reaches it through the edit's textChanged signal. The leading icon is painted over
 * the edit by a local subclass, which keeps the text clear of it with a text margin.
 */
#include "ui/text_field.h"

#include "ui/widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// A line edit with a decorative icon at its start. The icon sits where QLineEdit puts a leading
// action, but it is painted here: an action would add a nameless button inside the field,
// which screen readers announce as "button".
class IconLineEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

    // Reserves the slot as a left text margin, or none for a null icon. With a 16 px icon the slot
    // starts at 4 and is 22 wide, so right() is 25 and the margin is 26.
    void setLeadingIcon(const QIcon &icon)
    {
        m_icon = icon;
        setTextMargins(m_icon.isNull() ? 0 : slot().right() + 1, 0, 0, 0);
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The base class paints first, since its background would cover the icon.
        QLineEdit::paintEvent(event);
        if (m_icon.isNull())
            return;
        const int size = iconSize();
        const QPixmap pixmap = m_icon.pixmap(QSize(size, size), devicePixelRatio(),
                                             isEnabled() ? QIcon::Normal : QIcon::Disabled);
        QRect target(QPoint(0, 0), QSize(size, size));
        target.moveCenter(slot().center());
        QPainter painter(this);
        painter.drawPixmap(target, pixmap);
    }

    void changeEvent(QEvent *event) override
    {
        // A new style may bring another small-icon size, so the text margin is worked out again.
        QLineEdit::changeEvent(event);
        if (event->type() == QEvent::StyleChange && !m_icon.isNull())
            setLeadingIcon(m_icon);
    }

private:
    int iconSize() const { return style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this); }

    // The room of the icon, as QLineEdit lays out a leading action: a quarter of the icon size
    // from the left edge, 6 px wider and 2 px taller than the icon, centred vertically. The
    // text starts at the right end of it.
    QRect slot() const
    {
        const int size = iconSize();
        const QSize room(size + 6, size + 2);
        return QRect(QPoint(size / 4, (height() - room.height()) / 2), room);
    }

    QIcon m_icon;
};

} // namespace

TextField::TextField(const QString &label, QWidget *parent)
    : QWidget(parent), m_label(new QLabel(label, this)), m_edit(new IconLineEdit(this)),
      m_helper(new QLabel(this)), m_error(new QLabel(this)), m_counter(new QLabel(this))
{
    m_label->setProperty("role", "fieldLabel");
    m_label->setBuddy(m_edit);
    m_edit->setAccessibleName(label);
    m_helper->setProperty("role", "helper");
    m_helper->setWordWrap(true);
    m_error->setProperty("role", "error");
    m_error->setWordWrap(true);
    m_error->setObjectName(QStringLiteral("error"));
    m_counter->setProperty("role", "counter");
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignTop);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(12, 0, 12, 0);
    footer->addWidget(m_helper, 1);
    footer->addWidget(m_error, 1);
    footer->addWidget(m_counter, 0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_label);
    layout->addWidget(m_edit);
    layout->addLayout(footer);

    // QLineEdit sends this for setText as well as for typing. The footer is refreshed first, so
    // receivers of the outer signal find the counter up to date.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        refreshFooter();
        emit textChanged(text);
    });
    refreshFooter();
}

QString TextField::text() const { return m_edit->text(); }

void TextField::setText(const QString &text) { m_edit->setText(text); }

void TextField::setIcon(const QIcon &icon)
{
    // The constructor makes m_edit an IconLineEdit, so the cast holds; that class has no Q_OBJECT,
    // which rules out qobject_cast.
    static_cast<IconLineEdit *>(m_edit)->setLeadingIcon(icon);
}

void TextField::setMasked(bool masked)
{
    m_edit->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    if (masked)
        m_edit->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
}

void TextField::setMaxLength(int maxLength)
{
    m_edit->setMaxLength(maxLength);
    refreshFooter();
}

void TextField::setHelperText(const QString &text)
{
    m_helperText = text;
    refreshFooter();
}

void TextField::setErrorText(const std::optional<QString> &text)
{
    // The flag goes on both edit and label, where the style sheet matches error="true". An empty
    // string still counts as an error and hides the helper; nullopt clears the error.
    m_errorText = text;
    setStyleProperty(m_edit, "error", text.has_value());
    setStyleProperty(m_label, "error", text.has_value());
    refreshFooter();
}

std::optional<QString> TextField::errorText() const { return m_errorText; }

void TextField::setPlaceholderText(const QString &text) { m_edit->setPlaceholderText(text); }

void TextField::refreshFooter()
{
    m_error->setText(m_errorText.value_or(QString()));
    m_error->setVisible(m_errorText.has_value());
    m_helper->setText(m_helperText);
    m_helper->setVisible(!m_errorText && !m_helperText.isEmpty());
    const int max = m_edit->maxLength();
    // 32767 is QLineEdit's own default limit, taken here as no limit set. With a limit of 10 and 3
    // characters typed, the counter reads 3/10.
    const bool counted = max > 0 && max < 32767;
    m_counter->setVisible(counted);
    if (counted)
        m_counter->setText(QStringLiteral("%1/%2").arg(m_edit->text().size()).arg(max));
}
