/*
 * Styles a QTableWidget in one call, through widget flags, a style sheet filled from the theme and
 * the horizontal header's settings.
 */
#include "ui/data_table.h"

#include "ui/theme.h"

#include <QHeaderView>
#include <QTableWidget>

void setUpDataTable(QTableWidget *table)
{
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setTabKeyNavigation(false);
    table->setWordWrap(true);
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    // The colours are read once, when this runs, and become fixed text in the sheet. The
    // five-argument arg() fills %1 to %5 in the order given, so the list below must keep that
    // order.
    table->setStyleSheet(
        QStringLiteral("QTableWidget { background: white; selection-background-color: %1;"
                       " selection-color: %2; }"
                       " QTableWidget::item { padding: 6px 10px; border-bottom: 1px solid %3; }"
                       " QHeaderView::section { background: %4; color: %5; font-weight: 700;"
                       " border: none; padding: 8px 10px; }")
            .arg(colorScheme().primaryContainer.name(), colorScheme().onSurface.name(),
                 colorScheme().outlineVariant.name(), colorScheme().surfaceContainer.name(),
                 brand::grey.name()));
    QHeaderView *header = table->horizontalHeader();
    // Otherwise a heading would change its look when a cell in its column is selected.
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}
