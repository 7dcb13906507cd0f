#pragma once

class QTableWidget;

// Gives a table of read-only texts the theme's look: white, no grid and no frame, a grey
// heading in bold, a light rule under each row, one row selected at a time, nothing edited,
// and Tab leaving the table instead of moving between its cells.
void setUpDataTable(QTableWidget *table);
