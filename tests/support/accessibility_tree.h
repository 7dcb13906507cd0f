#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>
#include <vector>

class QWidget;

// One element of the accessibility tree, as a screen reader or an automation tool reads it
// through the platform's accessibility bridge (AT-SPI, UI Automation).
struct AccessibleNode
{
    QAccessible::Role role;
    QString name;
    QString description;
    bool shown;   // neither invisible nor off-screen
    QString path; // the names (or roles) of its ancestors and its own, for messages
};

// Every element under `root` (the root included), depth first, as the accessibility interfaces
// hand them over from parent to child.
std::vector<AccessibleNode> accessibleTree(QWidget *root);

// The first element of `tree` with this role and name, or null.
const AccessibleNode *findAccessible(const std::vector<AccessibleNode> &tree,
                                     QAccessible::Role role, const QString &name);

// The paths of the shown controls of `tree` that a user acts on (buttons, fields, choice lists,
// list items, ...) and that have no name to be spoken by.
QStringList unnamedControls(const std::vector<AccessibleNode> &tree);
