#pragma once

#include "screens/invoice_history/history_period.h"

#include <QCoroTask>
#include <optional>

class QWidget;

// Asks for a period of two dates, "Du" and "Au" (the second never before the first), in a
// modal dialog over `parent` that does not block the event loop; `proposed` is shown first.
// Completes with the period applied, or nothing when the dialog was cancelled or dismissed.
QCoro::Task<std::optional<DatePeriod>> askPeriod(QWidget *parent, DatePeriod proposed);
