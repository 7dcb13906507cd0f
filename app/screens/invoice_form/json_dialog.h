#pragma once

#include "model/json.h"

class QWidget;

// Opens the JSON view of `map` over `parent`'s window and returns at once: a modal dialog titled
// "JSON Résultat" showing the map as it is now, as indented JSON, with a "Fermer" button. The
// button, Escape or a click outside the dialog closes it; it is deleted once closed, and with
// `parent`.
void showJsonDialog(QWidget *parent, const Json &map);
