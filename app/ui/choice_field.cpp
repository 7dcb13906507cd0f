/*
 * Puts a label above a combo box and exposes the choice by its stored value instead of its
 * position or displayed text. Each value travels as the item's user data: `value` reads it back,
 * `setValue` searches for it, and `activated` sends it on.
 */
#include "ui/choice_field.h"

#include "ui/icons.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A combo box that draws its opening chevron in the drop-down area of the style sheet, which
// draws none of its own.
class ChevronComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The base class paints first, so that the chevron lands on top.
        QComboBox::paintEvent(event);
        constexpr int size = 18;
        const QColor colour =
            isEnabled() ? colorScheme().onSurfaceVariant : colorScheme().outlineVariant;
        QPainter painter(this);
        // The icon ends 10 pixels from the right edge and is centred vertically: in a field 40
        // high it starts at (40 - 18) / 2 = 11.
        painter.drawPixmap(width() - size - 10, (height() - size) / 2,
                           makeIconPixmap(IconName::expandMore, colour, size, devicePixelRatio()));
    }
};

} // namespace

ChoiceField::ChoiceField(const QString &label, const QList<Choice> &choices, QWidget *parent)
    : QWidget(parent), m_label(new QLabel(label, this)), m_combo(new ChevronComboBox(this))
{
    m_label->setProperty("role", "fieldLabel");
    m_label->setBuddy(m_combo);
    m_combo->setAccessibleName(label);
    for (const Choice &choice : choices)
        m_combo->addItem(choice.display, choice.value);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_label);
    layout->addWidget(m_combo);

    // The combo box emits `activated` only for a choice made by the user, so `setValue` does not
    // trigger this signal.
    connect(m_combo, &QComboBox::activated, this,
            [this](int index) { emit activated(m_combo->itemData(index).toString()); });
}

std::optional<QString> ChoiceField::value() const
{
    if (m_combo->currentIndex() < 0)
        return std::nullopt;
    return m_combo->currentData().toString();
}

void ChoiceField::setValue(const std::optional<QString> &value)
{
    // `findData` gives -1 for an unknown value, so that clears the selection just as no value
    // does.
    m_combo->setCurrentIndex(value ? m_combo->findData(*value) : -1);
}

void ChoiceField::setIcon(const QIcon &icon)
{
    // Icons belong to the items present now; one added later would have none.
    for (int i = 0; i < m_combo->count(); ++i)
        m_combo->setItemIcon(i, icon);
}

// The placeholder shows while nothing is selected, as after `setValue(std::nullopt)`.
void ChoiceField::setPlaceholderText(const QString &text) { m_combo->setPlaceholderText(text); }
