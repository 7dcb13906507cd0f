/*
 * Lays out a 64 px bar in one row: back button, title, actions. The title takes the spare width,
 * which pushes the actions to the right end; buttons join the row later and become children of the
 * bar. Colours come from the application style sheet through the role property, unless
 * setBackground puts a sheet on the bar itself.
 */
#include "ui/title_bar.h"

#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

TitleBar::TitleBar(const QString &title, QWidget *parent)
    : QFrame(parent), m_layout(new QHBoxLayout(this)), m_title(new QLabel(title, this))
{
    setProperty("role", "titleBar");
    setFixedHeight(64);
    m_title->setAccessibleName(title);
    m_layout->setContentsMargins(16, 0, 12, 0);
    m_layout->setSpacing(8);
    m_layout->addWidget(m_title, 1);
}

void TitleBar::addBackButton()
{
    auto *back = makeIconButton(makeIcon(IconName::arrowBack, colorScheme().onPrimary),
                                QStringLiteral("Retour"), QStringLiteral("back-button"), this);
    connect(back, &QToolButton::clicked, this, &TitleBar::backRequested);
    // Index 0 puts it before the title, whenever it is added.
    m_layout->insertWidget(0, back);
}

void TitleBar::addAction(QToolButton *button)
{
    button->setParent(this);
    m_layout->addWidget(button);
}

void TitleBar::setEndGap(int gap)
{
    // Margins are set as a whole, so the other three are read back and kept.
    const QMargins margins = m_layout->contentsMargins();
    m_layout->setContentsMargins(margins.left(), margins.top(), gap, margins.bottom());
}

QString TitleBar::title() const { return m_title->text(); }

void TitleBar::setBackground(const QColor &colour)
{
    // The widget's own sheet wins over the application's; it names only the background, so the
    // title keeps its colour and font.
    setStyleSheet(
        QStringLiteral("QFrame[role=\"titleBar\"] { background: %1; }").arg(colour.name()));
}

QToolButton *makeTitleBarTextButton(const QString &text, IconName icon, const QString &objectName)
{
    // The button has no parent until addAction gives it one; until then the caller owns it.
    auto *button = new QToolButton;
    button->setObjectName(objectName);
    button->setText(text);
    button->setAccessibleName(text);
    button->setIcon(makeIcon(icon, colorScheme().onPrimary));
    button->setIconSize(QSize(20, 20));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QToolButton { color: white; font-weight: 600; border: none; border-radius: 20px;"
        " padding: 0 14px; min-height: 40px; background: transparent; }"
        " QToolButton:hover, QToolButton:focus { background: rgba(255, 255, 255, 40); }"
        " QToolButton:disabled { color: rgba(255, 255, 255, 110); }"));
    return button;
}
