#pragma once

#include <QCoroTask>
#include <QTest>
#include <exception>
#include <optional>
#include <type_traits>

// Runs `task` on the event loop until it completes and returns its value or rethrows its
// failure. A task that does not complete within the bound aborts the test program, since it
// still refers to this frame.
template<typename T>
T awaitTask(QCoro::Task<T> task, int timeoutMs = 15000)
{
    constexpr bool isVoid = std::is_void_v<T>;
    std::optional<std::conditional_t<isVoid, bool, T>> result;
    std::exception_ptr failure;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (isVoid) {
                co_await std::move(task);
            } else {
                result.emplace(co_await std::move(task));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    };
    QCoro::Task<> running = runner();
    if (!QTest::qWaitFor([&] { return done; }, timeoutMs))
        qFatal("awaitTask: the task did not complete in time");
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!isVoid)
        return std::move(*result);
}
