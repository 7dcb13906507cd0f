#pragma once

#include "store/invoice_reports.h"

#include <string>

// The export's lines, columns in this order: "Date" (of creation, local, dd/MM/yyyy HH:mm),
// "Type", "Numéro" (the id), "Code MECeF/DGI", "État" (the history's label), "Client", "IFU du
// client", "Total" (the authority's, else the estimate), "Groupe A" to "Groupe F" (the
// authority's amount of each tax group, including tax), "AIB", "Référence" (the code of the
// invoice a credit note corrects). Amounts are whole FCFA; the authority's are empty for an
// invoice that it gave none for.
void appendInvoiceCsvHeader(std::string &out);
void appendInvoiceCsvLine(std::string &out, const InvoiceLine &line);
