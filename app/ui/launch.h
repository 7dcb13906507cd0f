#pragma once

#include <QCoroTask>

// Starts an action whose outcome the caller does not wait for. The coroutine runs to its end
// on its own and must catch its own failures.
inline void launch(QCoro::Task<> task) { Q_UNUSED(task); }
