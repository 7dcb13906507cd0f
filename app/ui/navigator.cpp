/*
 * Keeps a list of screens in step with a QStackedLayout and floats a notice label over them. Each
 * entry pairs a screen with a Completion, which pushForResult awaits and remove fills, so each
 * screen that leaves delivers an answer or nothing. Opening goes through add and leaving through
 * remove. The notice is placed by hand, outside the layout, and has its own timer.
 */
#include "ui/navigator.h"

#include "ui/screen.h"
#include "ui/widgets.h"

#include <QLabel>
#include <QResizeEvent>
#include <QStackedLayout>

Navigator::Navigator(QWidget *parent)
    : QWidget(parent), m_stack(new QStackedLayout(this)), m_notice(new QLabel(this))
{
    setObjectName(QStringLiteral("navigator"));
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_notice->setObjectName(QStringLiteral("notice"));
    m_notice->setProperty("role", "notice");
    m_notice->setWordWrap(true);
    // Clicks pass through the notice to the screen beneath it.
    m_notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_notice->hide();
    m_noticeTimer.setSingleShot(true);
    connect(&m_noticeTimer, &QTimer::timeout, m_notice, &QWidget::hide);
}

// Whoever still awaits a result gets nothing instead of waiting for ever. The screens themselves
// are child widgets, which QWidget's destructor deletes afterwards.
Navigator::~Navigator()
{
    for (const Entry &entry : m_entries) {
        entry.screen->markRemoved();
        entry.result.complete(std::nullopt);
    }
}

Navigator *Navigator::of(const QWidget *widget)
{
    // The search starts at the parent, so a navigator passed in doesn't find itself.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *navigator = qobject_cast<Navigator *>(w))
            return navigator;
    return nullptr;
}

void Navigator::push(Screen *screen) { add(screen); }

QCoro::Task<std::optional<Json>> Navigator::pushForResult(Screen *screen)
{
    Completion<Json> result;
    add(screen, result);
    co_return co_await result;
}

void Navigator::replace(Screen *screen)
{
    std::optional<Entry> old;
    if (!m_entries.isEmpty())
        old = m_entries.takeLast();
    // The new screen is shown before the old one is removed, so the screen beneath doesn't flash
    // up in between.
    add(screen);
    if (old)
        remove(*old, std::nullopt);
}

void Navigator::replaceAll(Screen *screen)
{
    // The list is emptied first, so that add makes `screen` its only entry. The old ones then go
    // from the top down.
    const QList<Entry> old = std::exchange(m_entries, {});
    add(screen);
    for (auto it = old.rbegin(); it != old.rend(); ++it)
        remove(*it, std::nullopt);
}

void Navigator::pop(std::optional<Json> value)
{
    if (m_entries.size() < 2)
        return;
    const Entry entry = m_entries.takeLast();
    // Chosen explicitly before the removal, so the layout doesn't pick the next screen itself.
    m_stack->setCurrentWidget(m_entries.last().screen);
    remove(entry, std::move(value));
}

Screen *Navigator::top() const { return m_entries.isEmpty() ? nullptr : m_entries.last().screen; }

void Navigator::add(Screen *screen, Completion<Json> result)
{
    m_entries.append({screen, result});
    m_stack->addWidget(screen);
    m_stack->setCurrentWidget(screen);
    // A newly added screen would otherwise cover a notice still being shown.
    m_notice->raise();
}

// Marks the screen before its result is delivered. Taking a widget out of the layout neither hides
// nor deletes it, hence the two calls; deleteLater lets a screen pop itself from its own handler.
void Navigator::remove(Entry entry, std::optional<Json> value)
{
    entry.screen->markRemoved();
    m_stack->removeWidget(entry.screen);
    entry.screen->hide();
    entry.screen->deleteLater();
    entry.result.complete(std::move(value));
}

void Navigator::showNotice(const QString &text, NoticeTone tone)
{
    setStyleProperty(m_notice, "tone", tone == NoticeTone::success ? "success" : "neutral");
    m_notice->setText(text);
    m_notice->setAccessibleName(text);
    placeNotice();
    m_notice->show();
    m_notice->raise();
    // Restarts a running timer, so a new notice gets its full time.
    m_noticeTimer.start(noticeMilliseconds);
}

QString Navigator::noticeText() const { return m_notice->text(); }

// True for a shown notice even while the window itself is hidden, unlike isVisible().
bool Navigator::isNoticeVisible() const { return !m_notice->isHidden(); }

void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeNotice();
}

void Navigator::placeNotice()
{
    // Leaves 24 pixels at each side, within 200 to 560: a navigator 1000 wide gives 560, one 400
    // wide gives 352.
    const int width = std::min(560, std::max(200, this->width() - 48));
    m_notice->setFixedWidth(width);
    // With the width fixed, this fits the height to the wrapped text, which the position below
    // depends on.
    m_notice->adjustSize();
    m_notice->move((this->width() - width) / 2, this->height() - m_notice->height() - 24);
}
