#pragma once

#include <QPointer>
#include <QWidget>

// A screen of the window's stack. The navigator marks it removed (and calls `closeScreen`)
// the moment it leaves the stack; the widget itself is deleted later from the event loop.
class Screen : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // True from creation until the screen leaves the stack.
    bool isShown() const { return !m_removed; }

protected:
    // Releases what the screen holds (services, requests in flight). Called once, on removal.
    virtual void closeScreen() {}

private:
    friend class Navigator;
    void markRemoved();

    bool m_removed = false;
};

// After a wait, a screen goes on only while it is still on the stack.
template<typename T>
bool stillShown(const QPointer<T> &screen)
{
    return screen && screen->isShown();
}
