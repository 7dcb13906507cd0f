/*
 * Draws a styled push button that can swap its face for a spinner and a label. The busy content is
 * a child widget laid over the whole button and hidden at first; `setBusy` shows it and blanks the
 * button's own text and icon, then restores them from the copies kept in members. The busy text
 * should be set before `setBusy(true)`, which is what reads it.
 */
#include "ui/action_button.h"

#include "ui/progress_ring.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

constexpr int buttonHeight = 50;

// `colour` made partly transparent, for the style sheet.
QString faded(QColor colour, int alpha)
{
    // `colour` is a copy, so the caller's own is untouched. Alpha runs from 0 to 255: 150 is about
    // 59 % opaque, 24 about 9 %.
    colour.setAlpha(alpha);
    return styleSheetColor(colour);
}

QString styleFor(const QColor &colour, ActionButton::Look look)
{
    // The QLabel rule styles the busy label, which is a child of the button and must match the
    // text it replaces.
    if (look == ActionButton::Look::filled)
        return QStringLiteral(
                   "QPushButton { background: %1; color: white; border: none;"
                   " border-radius: 12px; font-weight: 700; }"
                   " QPushButton:hover { background: %2; }"
                   " QPushButton:disabled { background: %3; color: white; }"
                   " QLabel { color: white; font-weight: 700; background: transparent; }")
            .arg(colour.name(), colour.lighter(115).name(), faded(colour, 150));
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: 2px solid %1;"
                          " border-radius: 12px; font-weight: 700; }"
                          " QPushButton:hover { background: %2; }"
                          " QPushButton:disabled { color: %3; border-color: %3; }"
                          " QLabel { color: %1; font-weight: 700; background: transparent; }")
        .arg(colour.name(), faded(colour, 24), faded(colour, 120));
}

} // namespace

// `m_busyContent` must stay declared before the ring and the busy label, because members are
// initialised in declaration order and both take it as parent.
ActionButton::ActionButton(const QString &text, const QIcon &icon, QColor colour, Look look,
                           const QString &objectName, QWidget *parent)
    : QPushButton(icon, text, parent), m_text(text), m_icon(icon), m_busyContent(new QWidget(this)),
      m_ring(
          new ProgressRing(look == Look::filled ? QColor(Qt::white) : colour, 18, m_busyContent)),
      m_busyLabel(new QLabel(m_busyContent))
{
    setObjectName(objectName);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    // In a dialog, an auto-default button would be pressed by Enter; this one is not.
    setAutoDefault(false);
    setFixedHeight(buttonHeight);
    setIconSize(QSize(22, 22));
    setStyleSheet(styleFor(colour, look));

    // The busy content covers the button's face; clicks go to the button beneath.
    m_busyContent->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(m_busyContent);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addStretch(1);
    row->addWidget(m_ring);
    row->addWidget(m_busyLabel);
    row->addStretch(1);
    // A layout on the button itself keeps the busy content at the button's size when it is
    // resized.
    auto *cover = new QHBoxLayout(this);
    cover->setContentsMargins(0, 0, 0, 0);
    cover->addWidget(m_busyContent);
    m_busyContent->hide();
}

void ActionButton::setBusy(bool busy)
{
    m_busy = busy;
    setEnabled(!busy);
    // Without a busy text the button is only disabled, and its face stays.
    const bool showBusyContent = busy && m_busyText;
    // `isHidden()` tells what was asked of this widget; `isVisible()` would be false whenever the
    // window is not shown. When the face is already the right one, nothing is swapped.
    if (showBusyContent == !m_busyContent->isHidden())
        return;
    m_busyLabel->setText(m_busyText.value_or(QString()));
    setText(showBusyContent ? QString() : m_text);
    setIcon(showBusyContent ? QIcon() : m_icon);
    // The text is now blank, so the accessible name carries the label for screen readers.
    setAccessibleName(showBusyContent ? *m_busyText : m_text);
    m_busyContent->setVisible(showBusyContent);
}

QString ActionButton::shownText() const { return m_busy && m_busyText ? *m_busyText : m_text; }
