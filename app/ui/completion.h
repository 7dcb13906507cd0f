#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <memory>
#include <optional>

// A value that arrives later, awaited by at most one coroutine. The waiter is resumed from the
// event loop, never from inside `complete`, so completing from a click handler or a
// destructor cannot re-enter the code that is being torn down. Copies share one state.
template<typename T>
class Completion
{
    struct State
    {
        std::optional<std::optional<T>> result;
        std::coroutine_handle<> waiter;
    };

public:
    // Delivers `value` (nothing means "no answer"); only the first call counts.
    void complete(std::optional<T> value) const
    {
        if (m_state->result)
            return;
        m_state->result = std::move(value);
        if (auto waiter = std::exchange(m_state->waiter, {}))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    bool isComplete() const { return m_state->result.has_value(); }

    auto operator co_await() const
    {
        struct Awaiter
        {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->result.has_value(); }
            void await_suspend(std::coroutine_handle<> waiter) noexcept { state->waiter = waiter; }
            std::optional<T> await_resume() const { return *state->result; }
        };
        return Awaiter{m_state};
    }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
