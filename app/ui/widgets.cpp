#include "ui/widgets.h"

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
    static const char *const variants[] = {"filled", "outlined", "text"};
    button->setProperty("variant", variants[static_cast<int>(variant)]);
    button->setObjectName(objectName);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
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
    for (QWidget *widget : content)
        column->addWidget(widget, 0,
                          qobject_cast<QLabel *>(widget) ? Qt::Alignment() : Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

void setUpCardList(QListView *list)
{
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->verticalScrollBar()->setSingleStep(24);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFrameShape(QFrame::NoFrame);
    list->setMouseTracking(true);
    list->viewport()->setAttribute(Qt::WA_Hover);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; outline: none; }"));
}
