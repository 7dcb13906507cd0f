#pragma once

#include <QCoroTask>
#include <QTest>
#include <exception>
#include <optional>

// Runs `task` on the event loop until it completes and returns its value or rethrows its
// failure. A task that does not complete within the bound aborts the test program, since it
// still refers to this frame.
template<typename T>
T awaitTask(QCoro::Task<T> task, int timeoutMs = 15000)
{
    std::optional<T> result;
    std::exception_ptr failure;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(task));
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
    return std::move(*result);
}

inline void awaitTask(QCoro::Task<> task, int timeoutMs = 15000)
{
    std::exception_ptr failure;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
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
}
