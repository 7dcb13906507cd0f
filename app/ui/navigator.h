#pragma once

#include "model/json.h"
#include "ui/completion.h"

#include <QCoroTask>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <optional>

class QLabel;
class QStackedLayout;
class Screen;

// How the bottom notice looks: the theme's dark ground, or green for a success.
enum class NoticeTone { neutral, success };

// The window's stack of screens and its bottom notice. Only the top screen is visible. A
// removed screen is marked at once and deleted from the event loop.
class Navigator : public QWidget
{
    Q_OBJECT

public:
    static constexpr int noticeMilliseconds = 4000;

    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // The navigator that shows `widget`, or null.
    static Navigator *of(const QWidget *widget);

    // Opens `screen` on top of the current one.
    void push(Screen *screen);
    // Opens `screen` on top and completes with the value it is popped with (nothing when it
    // is popped without one or removed otherwise).
    QCoro::Task<std::optional<Json>> pushForResult(Screen *screen);
    // Puts `screen` in place of the top screen.
    void replace(Screen *screen);
    // Makes `screen` the only screen.
    void replaceAll(Screen *screen);
    // Removes the top screen, handing `value` to whoever pushed it. The last screen stays.
    void pop(std::optional<Json> value = std::nullopt);

    Screen *top() const;
    int depth() const { return int(m_entries.size()); }

    // The bottom notice: shown for 4 seconds, over whatever screen is shown meanwhile.
    void showNotice(const QString &text, NoticeTone tone = NoticeTone::neutral);
    QString noticeText() const;
    bool isNoticeVisible() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Entry
    {
        Screen *screen;
        Completion<Json> result;
    };

    void add(Screen *screen, Completion<Json> result = {});
    void remove(Entry entry, std::optional<Json> value);
    void placeNotice();

    QStackedLayout *m_stack;
    QList<Entry> m_entries;
    QLabel *m_notice;
    QTimer m_noticeTimer;
};
