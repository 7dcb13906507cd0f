/*
 * Gives widgets the properties, names and sizes that the style sheet and screen readers rely on.
 * Buttons are styled by their variant property, the retry page is put together by centredPage, and
 * an error box is made hidden and then driven by showErrorBox.
 */
#include "ui/widgets.h"

#include "ui/icons.h"
#include "ui/theme.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariant>

void setStyleProperty(QWidget *widget, const char *name, const QVariant &value)
{
    // Property selectors are matched when a widget is polished, so a new value shows only after
    // the unpolish and polish below; an unchanged one skips that work.
    if (widget->property(name) == value)
        return;
    widget->setProperty(name, value);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

QPushButton *makeButton(const QString &text, ButtonVariant variant, const QString &objectName,
                        QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    // Indexed by the enum's value, so the order here must follow ButtonVariant.
    static const char *const variants[] = {"filled", "outlined", "text"};
    button->setProperty("variant", variants[static_cast<int>(variant)]);
    button->setObjectName(objectName);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    // In a dialog, Enter could otherwise press an auto-default button.
    button->setAutoDefault(false);
    return button;
}

QToolButton *makeIconButton(const QIcon &icon, const QString &tooltip, const QString &objectName,
                            QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setProperty("variant", "icon");
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QWidget *centredPage(std::initializer_list<QWidget *> content)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(48, 32, 48, 32);
    column->setSpacing(16);
    column->addStretch(1);
    // A label gets no alignment, so it fills the width and can wrap; other widgets keep their own
    // width in the middle. addWidget makes each one a child of the page.
    for (QWidget *widget : content)
        column->addWidget(widget, 0,
                          qobject_cast<QLabel *>(widget) ? Qt::Alignment() : Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

RetryPage makeRetryPage(const QString &messageObjectName)
{
    auto *message = new QLabel;
    message->setObjectName(messageObjectName);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message->setStyleSheet(
        QStringLiteral("color: %1; font-size: 11pt;").arg(colorScheme().error.name()));
    QPushButton *retry = makeButton(QStringLiteral("Réessayer"), ButtonVariant::outlined,
                                    QStringLiteral("retry-button"));
    retry->setIcon(makeIcon(IconName::refresh, colorScheme().primary));
    // The page owns both parts, so the two pointers last only as long as it does.
    return {centredPage({message, retry}), message, retry};
}

QLabel *makeErrorBox(const QString &objectName, QWidget *parent)
{
    static const QColor ink(0xC6, 0x28, 0x28);    // 0xFFC62828
    static const QColor ground(0xFF, 0xEB, 0xEE); // 0xFFFFEBEE
    static const QColor border(0xEF, 0x9A, 0x9A); // 0xFFEF9A9A
    auto *box = new QLabel(parent);
    box->setObjectName(objectName);
    box->setWordWrap(true);
    box->setAlignment(Qt::AlignCenter);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2;"
                                      " border-radius: 10px; color: %3; padding: 14px; }")
                           .arg(ground.name(), border.name(), ink.name()));
    // Hidden explicitly, so that showing the parent does not show an empty box.
    box->hide();
    return box;
}

void showErrorBox(QLabel *box, const std::optional<QString> &text)
{
    // An empty string still shows the box; only nullopt hides it, and the old text and accessible
    // name are then cleared too.
    box->setVisible(text.has_value());
    box->setText(text.value_or(QString()));
    box->setAccessibleName(box->text());
}

void setUpCardList(QListView *list)
{
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Scrolling counts in pixels here, so one step is 24 px; an explicit step also stops the view
    // from choosing its own.
    list->verticalScrollBar()->setSingleStep(24);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFrameShape(QFrame::NoFrame);
    // With the hover attribute below, this lets the view follow a pointer with no button pressed,
    // so items can be drawn as hovered.
    list->setMouseTracking(true);
    list->viewport()->setAttribute(Qt::WA_Hover);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; outline: none; }"));
}
