// The period summary's printout, read back by pdftotext.

#include "pdf_tools.h"
#include "print/period_summary_pdf.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Figures that agree with one another, so each printed amount can be traced to its source.
PeriodSummary summary()
{
    PeriodSummary summary;
    // Each pair is a count and a total. The first two add up to the gross figures, 41 + 2 = 43 and
    // 2950000 + 400000 = 3350000, and the third is the credit note deducted below.
    summary.types = {{{41, 2950000}, {2, 400000}, {1, 59000}, {0, 0}}};
    summary.gross.count = 43;
    summary.gross.total = 3350000;
    // Total, amount before tax, tax: 2000000 + 360000 = 2360000. Index 1 is printed as "Groupe B".
    summary.gross.groups[1] = {2360000, 2000000, 360000};
    summary.gross.groups[3] = {0, 0, 0};
    summary.creditNotes.count = 1;
    summary.creditNotes.total = 59000;
    summary.creditNotes.groups[1] = {59000, 50000, 9000};
    // Gross less credit notes: 3350000 - 59000 = 3291000. The group follows the same rule, 2360000
    // - 59000 = 2301000.
    summary.net.total = 3291000;
    summary.net.groups[1] = {2301000, 1950000, 351000};
    summary.net.aib = 435000;
    return summary;
}

TEST(PeriodSummaryPdf, ThePrintoutHoldsTheCompanyThePeriodAndBothTables)
{
    const Json user =
        Json::parse(R"({"company": {"name": "ACME Bénin SARL", "ifu": "3201234567890"}})");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("resume.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        buildPeriodSummaryPdf(summary(), QStringLiteral("Du 01/03/2024 au 31/03/2024"), user));
    // `file` is still in scope, so it must be closed here for pdftotext to see the whole content.
    file.close();

    QString missing;
    // Listed row by row, as the layout is read: for each label, the gross, credit note and net
    // amounts from left to right.
    const QStringList expected{
        "Du 01/03/2024 au 31/03/2024",
        "PAR TYPE DE FACTURE",
        "Facture de Vente (FV)",
        "41",
        "2 950 000 FCFA",
        "Facture d'Avoir (FA)",
        "PAR GROUPE DE TAXE",
        "Ventes (brut)",
        "Avoirs",
        "Net",
        "Nombre de factures",
        "43",
        "Groupe B",
        "2 360 000 FCFA",
        "59 000 FCFA",
        "2 301 000 FCFA",
        "dont TVA",
        "360 000 FCFA",
        "9 000 FCFA",
        "351 000 FCFA",
        "AIB",
        "435 000 FCFA",
        "Total TTC",
        "3 350 000 FCFA",
        "3 291 000 FCFA",
    };
    const QString text = pdfText(path);
    // These are looked for without regard to order, as they belong to the heading and not to the
    // tables.
    for (const char *heading : {"ACME Bénin SARL", "RÉSUMÉ DE LA PÉRIODE", "IFU : 3201234567890"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(heading))) << heading;
    EXPECT_TRUE(containsInOrder(text, expected, &missing)) << missing.toStdString() << "\n"
                                                           << text.toStdString();
    EXPECT_EQ(pdfPageCount(path), 1);
}

} // namespace
