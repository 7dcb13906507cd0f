#pragma once

#include "model/json.h"

#include <QCoroTask>
#include <optional>

class QWidget;

// The dialog that adds a client (given none) or edits one: name, IFU, contact and address,
// checked when "Enregistrer" is clicked. Completes with the record to save ("name", "ifu",
// "contact", "address", trimmed) when saved, or nothing when cancelled or dismissed.
QCoro::Task<std::optional<Json>> askClientDetails(QWidget *parent, std::optional<Json> client);
