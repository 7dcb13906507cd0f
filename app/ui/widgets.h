#pragma once

#include <QIcon>
#include <QString>

class QPushButton;
class QToolButton;
class QWidget;

// Sets a property that the style sheet selects on, and restyles the widget.
void setStyleProperty(QWidget *widget, const char *name, const QVariant &value);

enum class ButtonVariant { filled, outlined, text };

// A push button of the theme; its accessible name is its text.
QPushButton *makeButton(const QString &text, ButtonVariant variant, const QString &objectName,
                        QWidget *parent = nullptr);

// An icon-only button; its tooltip is also its accessible name.
QToolButton *makeIconButton(const QIcon &icon, const QString &tooltip, const QString &objectName,
                            QWidget *parent = nullptr);
