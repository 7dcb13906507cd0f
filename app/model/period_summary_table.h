#pragma once

#include "model/period_summary.h"

#include <QString>
#include <QStringList>
#include <vector>

// One line of a summary table as the screen and the printout show it: its label, then its
// figures as texts ("2 950 000 FCFA").
struct SummaryRow
{
    QString label;
    QStringList cells;
    bool emphasised = false; // the totals
};

// The table per type: "Type", "Nombre", "Total", one line per type.
QStringList summaryTypeHeadings();
std::vector<SummaryRow> summaryTypeRows(const PeriodSummary &summary);

// The table per tax group: a first empty heading, then "Ventes (brut)", "Avoirs", "Net"; the
// lines: the counts, each group (B and D followed by their amounts before tax and VAT), the
// specific taxes, the AIB and the totals.
QStringList summaryGroupHeadings();
std::vector<SummaryRow> summaryGroupRows(const PeriodSummary &summary);
