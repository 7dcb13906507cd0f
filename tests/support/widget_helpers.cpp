/*
 * Drives widgets through simulated keys and clicks and runs the event loop so that their effects
 * can take place. A missing widget fails the test, but ASSERT_NE returns only from the helper, so
 * the calling test continues.
 */
#include "widget_helpers.h"

#include "wait_until.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <gtest/gtest.h>

void typeInto(QWidget *root, const QString &name, const QString &text)
{
    auto *edit = findNamed<QLineEdit>(root, name);
    ASSERT_NE(edit, nullptr) << name.toStdString();
    edit->clear();
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(edit, c.toLatin1());
        else // typed as text, as an input method delivers it
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void clickNamed(QWidget *root, const QString &name)
{
    auto *button = findNamed<QAbstractButton>(root, name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    button->click();
}

QWidget *openDialog(QWidget *parent)
{
    // Hidden dialogs are passed over, since a closed one can remain a child of its parent.
    for (QDialog *dialog : parent->findChildren<QDialog *>())
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    // Qt's events (network replies, timers, deferred deletes) keep being processed meanwhile.
    return waitUntil(done, std::chrono::milliseconds(timeoutMs), [] { QTest::qWait(10); });
}

void settle()
{
    // Deferred deletes are sent explicitly because processEvents may leave them pending; repeating
    // both steps lets work queued in one round run in the next.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}
