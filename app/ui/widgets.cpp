#include "ui/widgets.h"

#include <QPushButton>
#include <QStyle>
#include <QToolButton>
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
