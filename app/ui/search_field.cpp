/*
 * Adds a painted search icon and a trailing arrow to a text field, and joins Enter and the arrow
 * in one signal. searchRequested carries no text, so the receiver reads it from the field.
 */
#include "ui/search_field.h"

#include "ui/icons.h"
#include "ui/theme.h"

#include <QAction>
#include <QLineEdit>
#include <QToolButton>

SearchField::SearchField(const QString &label, const QString &objectName,
                         const QString &buttonObjectName, QWidget *parent)
    : TextField(label, parent)
{
    setIcon(makeIcon(IconName::search, colorScheme().onSurfaceVariant));
    QLineEdit *edit = lineEdit();
    edit->setObjectName(objectName);
    auto *run = new QAction(makeIcon(IconName::arrowForward, colorScheme().primary),
                            QStringLiteral("Rechercher"), edit);
    edit->addAction(run, QLineEdit::TrailingPosition);
    // QLineEdit makes the action's button itself in addAction, so it is looked up afterwards by
    // its default action to be named.
    for (auto *button : edit->findChildren<QToolButton *>())
        if (button->defaultAction() == run) {
            button->setObjectName(buttonObjectName);
            button->setAccessibleName(run->text());
            button->setToolTip(run->text());
            button->setCursor(Qt::PointingHandCursor);
        }
    connect(edit, &QLineEdit::returnPressed, this, &SearchField::searchRequested);
    connect(run, &QAction::triggered, this, &SearchField::searchRequested);
}
