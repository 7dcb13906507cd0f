/*
 * Flattens the accessibility tree of a widget into a list that tests can search. walk goes down
 * from the root's interface and copies the role, texts and visibility of each element, so the list
 * does not depend on the widgets once it is built. The search and the check for unnamed controls
 * then read that list alone.
 */
#include "accessibility_tree.h"

#include <QWidget>
#include <algorithm>
#include <iterator>

namespace {

void walk(QAccessibleInterface *node, const QString &parentPath, int depth,
          std::vector<AccessibleNode> &tree)
{
    // A missing or invalid interface ends its branch without an entry. The depth limit ends the
    // recursion if an element leads back to one of its ancestors; with the root at depth 0, up to
    // 65 levels are kept.
    if (!node || !node->isValid() || depth > 64)
        return;
    const QAccessible::State state = node->state();
    const QString name = node->text(QAccessible::Name);
    // An unnamed element appears as its role number: an unnamed push button in a window named Main
    // gives " > Main > [43]".
    const QString path = parentPath + QStringLiteral(" > ")
        + (name.isEmpty() ? QStringLiteral("[%1]").arg(int(node->role())) : name);
    // Added before its children are visited, so a parent comes ahead of its descendants in the
    // list.
    tree.push_back({node->role(), name, node->text(QAccessible::Description),
                    !state.invisible && !state.offscreen, path});
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), path, depth + 1, tree);
}

} // namespace

std::vector<AccessibleNode> accessibleTree(QWidget *root)
{
    std::vector<AccessibleNode> tree;
    // A null root has no interface, which gives an empty list.
    walk(QAccessible::queryAccessibleInterface(root), QString(), 0, tree);
    return tree;
}

// The pointer leads into the caller's vector, so it must not be used once that vector is changed
// or destroyed. Hidden elements match too: a caller who needs a visible one has to check shown.
const AccessibleNode *findAccessible(const std::vector<AccessibleNode> &tree,
                                     QAccessible::Role role, const QString &name)
{
    for (const AccessibleNode &node : tree)
        if (node.role == role && node.name == name)
            return &node;
    return nullptr;
}

QStringList unnamedControls(const std::vector<AccessibleNode> &tree)
{
    // Scroll bars are left out: screen readers name them by their role and scroll for the user.
    static const QAccessible::Role controls[] = {
        QAccessible::PushButton, QAccessible::CheckBox,     QAccessible::RadioButton,
        QAccessible::ComboBox,   QAccessible::EditableText, QAccessible::SpinBox,
        QAccessible::Slider,     QAccessible::ButtonMenu,   QAccessible::ButtonDropDown,
        QAccessible::Link,       QAccessible::MenuItem,     QAccessible::PageTab,
        QAccessible::ListItem,   QAccessible::Cell,         QAccessible::List,
        QAccessible::Table,
    };
    QStringList unnamed;
    // Hidden controls are passed over, since a user cannot reach them. The path is reported
    // because there is no name to find the control by.
    for (const AccessibleNode &node : tree)
        if (node.shown && node.name.isEmpty()
            && std::find(std::begin(controls), std::end(controls), node.role) != std::end(controls))
            unnamed << node.path;
    return unnamed;
}
