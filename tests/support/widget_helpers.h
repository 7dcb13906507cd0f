#pragma once

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>
#include <functional>

class Navigator;

// Finds the one widget of type T named `name` under `root` (the root included).
template<typename T = QWidget>
T *findNamed(QWidget *root, const QString &name)
{
    if (root && root->objectName() == name)
        if (auto *self = qobject_cast<T *>(root))
            return self;
    return root ? root->findChild<T *>(name) : nullptr;
}

// Types `text` into the line edit named `name`, replacing what it held, key by key.
void typeInto(QWidget *root, const QString &name, const QString &text);

// Clicks the button named `name`; fails the test when it is missing.
void clickNamed(QWidget *root, const QString &name);

// The modal dialog currently open under `parent`, if any.
QWidget *openDialog(QWidget *parent);

// Waits on the event loop (bounded) until `done` holds.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);

// Lets the event loop run queued work (deferred deletes, queued resumptions).
void settle();
