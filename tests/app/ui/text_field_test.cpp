// The text field's leading icon: drawn where Qt puts a leading action, but without the
// nameless button such an action adds to the accessibility tree.

#include "ui/text_field.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

QIcon squareIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.fillRect(QRect(4, 4, 24, 24), QColor(200, 30, 30));
    painter.end();
    return QIcon(pixmap);
}

// Every interface under `root`, depth first.
void collect(QAccessibleInterface *root, QList<QAccessibleInterface *> &out)
{
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface *child = root->child(i)) {
            out << child;
            collect(child, out);
        }
}

TEST(TextField, TheIconIsNoControlOfItsOwn)
{
    TextField field(QStringLiteral("Adresse e-mail"));
    field.setIcon(squareIcon());
    field.show();

    EXPECT_TRUE(field.findChildren<QAbstractButton *>().isEmpty());

    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&field);
    ASSERT_NE(root, nullptr);
    QList<QAccessibleInterface *> all;
    collect(root, all);
    bool sawEdit = false;
    for (QAccessibleInterface *node : all) {
        SCOPED_TRACE(node->object() ? node->object()->metaObject()->className() : "?");
        EXPECT_NE(node->role(), QAccessible::Button);
        EXPECT_NE(node->role(), QAccessible::PushButton);
        // Labels of the footer may be empty while hidden; anything else is spoken by name.
        if (node->role() != QAccessible::StaticText) {
            EXPECT_FALSE(node->text(QAccessible::Name).isEmpty());
        }
        if (node->object() == field.lineEdit()) {
            sawEdit = true;
            EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Adresse e-mail"));
            EXPECT_EQ(node->childCount(), 0);
        }
    }
    EXPECT_TRUE(sawEdit);
}

TEST(TextField, TheIconLooksLikeALeadingAction)
{
    const QIcon icon = squareIcon();
    TextField field(QStringLiteral("Mot de passe"));
    field.setIcon(icon);
    field.resize(320, field.sizeHint().height());
    field.show();
    QLineEdit *edit = field.lineEdit();

    QLineEdit reference;
    reference.addAction(icon, QLineEdit::LeadingPosition);
    reference.resize(edit->size());
    reference.show();

    for (QLineEdit *line : {edit, &reference}) {
        line->setFocusPolicy(Qt::NoFocus);
        line->setText(QStringLiteral("awa@example.com"));
    }
    ASSERT_EQ(edit->size(), reference.size());
    EXPECT_EQ(edit->sizeHint(), reference.sizeHint());

    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        edit->setEnabled(enabled);
        reference.setEnabled(enabled);
        const auto picture = [](QWidget *widget) {
            return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        EXPECT_EQ(picture(edit), picture(&reference));
    }
}

} // namespace
