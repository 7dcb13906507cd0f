#pragma once

#include <QColor>
#include <QString>

// The states of a stored invoice as the server writes them ("confirmed", "cancelled",
// "awaiting_confirmation", ...) and how the screens name and colour them. Matching is exact
// and case-sensitive; the empty text stands for a missing status.

// The history and the detail screen name a few statuses differently.
enum class StatusLabels { history, detail };

// The French label of `status` in the table asked for: a known status gets its label, any other
// non-empty text is shown as itself, and the empty text is "État inconnu".
QString statusLabel(const QString &status, StatusLabels table);

// The colour of `status` in the history (its card's icon): green when confirmed, orange when
// cancelled, red when refused or failed, the brand blue otherwise.
QColor statusColor(const QString &status);
