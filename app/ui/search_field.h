#pragma once

#include "ui/text_field.h"

// A labelled search input: a search icon at its start and, at its end, an arrow button
// ("Rechercher"). Enter or the arrow asks for the search.
class SearchField : public TextField
{
    Q_OBJECT

public:
    // `objectName` names the input, `buttonObjectName` the arrow.
    SearchField(const QString &label, const QString &objectName, const QString &buttonObjectName,
                QWidget *parent = nullptr);

signals:
    void searchRequested();
};
