// The invoice printout, read back with independent tools: the text as laid out, the fonts, the
// pages, the QR code and the file's structure.

#include "invoice_records.h"
#include "pdf_tools.h"
#include "print/invoice_pdf.h"
#include "print/print_failure.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <numeric>
#include <set>

namespace {

// Decodes UTF-8 source literals, so accented and typographic characters reach the comparisons as
// the same QString that pdftotext's UTF-8 output gives.
QString u(const char *text) { return QString::fromUtf8(text); }

struct PrintCase
{
    // Shown through SCOPED_TRACE when a check fails, to tell which record of the loop was being
    // printed.
    const char *name;
    Json record;
    QStringList inOrder; // as pdftotext -layout reads them, each after the one before
    // Texts that must appear nowhere in the printout, on no page and in no order.
    QStringList absent;
};

// Most variants start from confirmedSale() and change a few fields, so a failure points at those
// fields. The two sparse records are written out on their own.
std::vector<PrintCase> printCases()
{
    Json nameOnlyBuyer = confirmedSale();
    // Replaces the whole client object, so the IFU, address and contact go too; their labels are
    // then expected to be absent.
    nameOnlyBuyer["request"]["client"] = {{"name", "Koffi Mensah"}};
    // Without the authority's own time, the security block is expected to print the record's
    // confirmedAt, 2024-03-05T10:16:00.
    nameOnlyBuyer["dgiResponses"]["confirmation"].erase("dateTime");
    nameOnlyBuyer["dgiTotal"] = "1000";

    Json foreignNames = confirmedSale();
    // The letters ễ, ă and Ā and the emoji have no place in the fonts' code page, and each is
    // expected as a single "?", the emoji too although it takes two UTF-16 units. The article's Œ,
    // guillemets, dash, curly quotes and € are in that code page and must survive.
    foreignNames["request"]["client"]["name"] = "Nguyễn Văn Ānh 😀";
    foreignNames["request"]["items"][0]["name"] = "Œuvre « spéciale » – “n°1” €";
    // Brackets and the backslash delimit and escape PDF literal strings. Unbalanced ones in a name
    // would corrupt the page's text if they were written without escaping.
    foreignNames["companyName"] = "Lot (B) \\ fin) ( début";

    Json withAib = confirmedSale();
    // The sale otherwise has no aib figure, which is why the plain confirmed sale expects no AIB
    // line at all.
    withAib["dgiResponses"]["submission"]["aib"] = 424;

    // The layout is read across the page, so the seller's and the buyer's cards alternate line by
    // line: both titles, both names, both IFUs, then operator beside address. A text listed twice
    // must be found twice, as the company in the heading and again in its card. The amounts follow
    // from the articles: 900 x 2 + 50 = 1 850 for the second row, 10 000 + 1 800 = 11 800 for
    // group A without the specific tax, and 11 850 with it.
    return {
        {"confirmed sale",
         confirmedSale(),
         {u("Société Démo SARL"),
          u("FACTURE NORMALISÉE"),
          u("IFU vendeur : 3202301234567"),
          u("TEST-ABCD-EFGH-IJKL-MNOP-QRST"),
          u("Opérateur : Awa Diallo"),
          u("Référence interne #42"),
          u("05/03/2024 10:15"),
          u("VENDEUR"),
          u("CLIENT"),
          u("Société Démo SARL"),
          u("Koffi Mensah"),
          u("IFU : 3202301234567"),
          u("IFU : 0202112345678"),
          u("Opérateur : Awa Diallo"),
          u("Adresse : Cotonou"),
          u("Contact : +229 97 00 00 00"),
          u("DÉTAIL DES ARTICLES"),
          u("Article"),
          u("Prix unitaire"),
          u("Quantité"),
          u("Taxe"),
          u("Montant TTC"),
          u("Riz parfumé 25 kg"),
          u("10 000 FCFA"),
          u("1.0"),
          u("A"),
          u("10 000 FCFA"),
          u("Code : RIZ-25"),
          u("Eau minérale"),
          u("900 FCFA"),
          u("2"),
          u("A"),
          u("1 850 FCFA"),
          u("VENTILATION FISCALE"),
          u("Groupe A : 11 800 FCFA"),
          u("TOTAL TTC"),
          u("Taxes spécifiques : 50 FCFA"),
          u("11 850 FCFA"),
          u("RÉPARTITION DES PAIEMENTS"),
          u("ESPECES : 11 850 FCFA"),
          u("ÉLÉMENTS DE SÉCURITÉ e-MCF"),
          u("Code MECeF/DGI : TEST-ABCD-EFGH-IJKL-MNOP-QRST"),
          u("Compteurs : 12/12 FV"),
          u("NIM : TS01000123"),
          u("Heure : 2024-03-05T09:07:44Z")},
         // The authority's group amount (99 999) is not the printout's.
         {u("99 999"), u("Facture FV"), u("Client non renseigné"), u("AIB")}},
        {"sale with AIB: the breakdown adds up to the total",
         withAib,
         {u("Groupe A : 11 800 FCFA"), u("Taxes spécifiques : 50 FCFA"), u("AIB : 424 FCFA"),
          u("RÉPARTITION DES PAIEMENTS")},
         {}},
        {"unconfirmed sale without id, buyer, article or payment",
         Json::parse(R"({"type": "FV", "companyName": "Boutique Lumière",
                         "createdAt": "2024-12-31T08:00:00", "estimatedTotal": 1234567,
                         "request": {"client": {}, "operator": {"name": "Jean"}}})"),
         {u("Boutique Lumière"), u("FACTURE NORMALISÉE"), u("IFU vendeur : —"), u("Facture FV"),
          u("Opérateur : Jean"), u("Référence interne #—"), u("31/12/2024 08:00"), u("CLIENT"),
          u("—"), u("Client non renseigné"), u("Aucun article enregistré."),
          u("VENTILATION FISCALE"), u("TOTAL TTC"), u("1 234 567 FCFA"),
          u("Paiement non renseigné.")},
         {u("ÉLÉMENTS DE SÉCURITÉ"), u("Groupe "), u("Taxes spécifiques"), u("Prix unitaire")}},
        {"empty record",
         Json::object(),
         {u("—"), u("FACTURE NORMALISÉE"), u("Facture —"), u("Référence interne #—"),
          u("Date inconnue"), u("Client non renseigné"), u("Aucun article enregistré."),
          u("TOTAL TTC"), u("0 FCFA"), u("Paiement non renseigné.")},
         {u("ÉLÉMENTS DE SÉCURITÉ")}},
        {"buyer with a name only, no confirmation time, a total that is not a number",
         nameOnlyBuyer,
         {u("CLIENT"), u("Koffi Mensah"), u("TOTAL TTC"), u("0 FCFA"),
          u("Heure : 2024-03-05T10:16:00")},
         {u("Adresse"), u("Contact"), u("0202112345678"), u("Client non renseigné")}},
        {"characters outside the standard fonts' code page, and a PDF string's own",
         foreignNames,
         {u("Lot (B) \\ fin) ( début"), u("Nguy?n V?n ?nh ?"), u("Œuvre « spéciale » – “n°1” €")},
         {u("Nguyễn")}},
    };
}

// Gives each test its own temporary folder, deleted with the fixture. The tests build a record,
// pass it to print() and hand the returned path to the command-line tools, so what they check is
// the finished file and not the builder's internal state.
class InvoicePdf : public ::testing::Test
{
protected:
    // The printout of `record`, written to a file of the test's folder; its path.
    QString print(const Json &record)
    {
        // The counter gives every printout of one test its own name, facture_1.pdf, facture_2.pdf
        // and so on, so a loop over records never reads back an earlier file.
        const QString path = folder.filePath(QStringLiteral("facture_%1.pdf").arg(++m_printed));
        QFile file(path);
        // ASSERT_TRUE can't be used here, as it returns without a value and this function returns
        // a path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed when `file` goes out of scope on return, so the tools that are
        // started later find all the bytes on disk.
        file.write(buildInvoicePdf(record));
        return path;
    }

    QTemporaryDir folder;

private:
    int m_printed = 0;
};

TEST_F(InvoicePdf, PrintsTheRecordsLinesInReadingOrder)
{
    for (const PrintCase &test : printCases()) {
        SCOPED_TRACE(test.name);
        // With the default page range this is the text of every page, so the order is checked
        // across page breaks as well.
        const QString text = pdfText(print(test.record));
        QString missing;
        EXPECT_TRUE(containsInOrder(text, test.inOrder, &missing))
            << "missing or out of order: " << missing.toStdString() << "\n"
            << text.toStdString();
        for (const QString &part : test.absent)
            EXPECT_FALSE(text.contains(part)) << part.toStdString();
    }
}

TEST_F(InvoicePdf, UsesOnlyTheStandardHelveticaFontsUnembeddedInASoundFile)
{
    std::vector<Json> records;
    for (const PrintCase &test : printCases())
        records.push_back(test.record);
    // Adds a two-page printout, so that fonts and structure are also checked where the content
    // continues on another page.
    records.push_back(saleWithArticles(40));
    for (const Json &record : records) {
        const QString path = print(record);
        const ToolRun fonts = runTool(QStringLiteral("pdffonts"), {path});
        // A tool that could not start leaves -1 here, and the test stops instead of parsing empty
        // output.
        ASSERT_EQ(fonts.exitCode, 0);
        // A set, because the number of times a font is listed doesn't matter, only which names
        // occur.
        std::set<QString> names;
        const QStringList lines = QString::fromUtf8(fonts.out).split(u'\n', Qt::SkipEmptyParts);
        // The first two lines of pdffonts are the column titles and a rule of dashes.
        for (const QString &line : lines.mid(2)) {
            // name, type (two words), encoding, embedded, subset, unicode map, object id
            const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
            // Fatal, since the checks below index up to fields[4].
            ASSERT_GE(fields.size(), 5) << line.toStdString();
            names.insert(fields[0]);
            EXPECT_EQ(fields[1] + u' ' + fields[2], QStringLiteral("Type 1")) << line.toStdString();
            EXPECT_EQ(fields[3], QStringLiteral("WinAnsi")) << line.toStdString();
            EXPECT_EQ(fields[4], QStringLiteral("no")) << line.toStdString();
        }
        // Equality asks for both fonts in every record, even the empty one, and for no third font.
        // An embedded subset would also fail, as its name carries a prefix before "Helvetica".
        EXPECT_EQ(
            names,
            (std::set<QString>{QStringLiteral("Helvetica"), QStringLiteral("Helvetica-Bold")}));

        // qpdf exits with 0 only when it finds neither errors nor warnings, so a file that readers
        // would silently repair fails here.
        const ToolRun check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
        EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
    }
}

TEST_F(InvoicePdf, FortyArticlesContinueOnASecondPageFollowedByTheSummary)
{
    const QString path = print(saleWithArticles(40));
    // Fatal, because the texts of pages 1 and 2 are read separately below.
    ASSERT_EQ(pdfPageCount(path), 2);
    const QString first = pdfText(path, 1, 1);
    const QString second = pdfText(path, 2, 2);
    EXPECT_FALSE(first.contains(QStringLiteral("TOTAL TTC")));
    QString missing;
    // The last article must share the second page with the summary. Group B is 40 articles at 100
    // FCFA, which gives 4 000.
    EXPECT_TRUE(containsInOrder(second,
                                {QStringLiteral("Article 40"),
                                 QStringLiteral("VENTILATION FISCALE"), u("Groupe B : 4 000 FCFA"),
                                 QStringLiteral("TOTAL TTC"), u("ÉLÉMENTS DE SÉCURITÉ e-MCF")},
                                &missing))
        << missing.toStdString() << "\n"
        << second.toStdString();

    // Every row once, whole, on one page or the other.
    const QRegularExpression row(QStringLiteral("^ *Article (\\d+) +100 FCFA +1 +B +100 FCFA"),
                                 QRegularExpression::MultilineOption);
    // The pattern is anchored at a line start and needs name, price, quantity, group and amount on
    // one line, so a row cut by the page break would not be collected.
    std::vector<int> numbers;
    for (const QString &page : {first, second})
        for (auto match = row.globalMatch(page); match.hasNext();)
            numbers.push_back(match.next().captured(1).toInt());
    // Comparing with 1 to 40 in sequence catches a lost row, a row repeated on both pages and a
    // changed order at once.
    std::vector<int> expected(40);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(numbers, expected);
}

TEST_F(InvoicePdf, LongNamesWrapInsideTheirColumn)
{
    // Builds numbered words such as "société1 société2 … société12". The shared stem lets the loop
    // below recognise them, whichever line they wrapped to.
    const auto words = [](const QString &stem, int count) {
        QStringList list;
        for (int i = 1; i <= count; ++i)
            list << stem + QString::number(i);
        return list.join(u' ');
    };
    Json record = confirmedSale();
    record["request"]["items"][0]["name"] = toUtf8(words(u("désignation"), 30));
    // The company name is printed in the heading and in the seller's card, so one long name tests
    // both columns.
    record["companyName"] = toUtf8(words(u("société"), 12));
    const QString path = print(record);

    // With -bbox, pdftotext lists every word with its box in points, with y counted down from the
    // top of the page.
    const ToolRun boxes =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    // Captures the top, the right edge, the bottom and the text of a word, in that order; the left
    // edge is matched but not kept.
    const QRegularExpression word(
        QStringLiteral("<word xMin=\"[\\d.]+\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    // Where each column ends: the article column at 3 / 7.1 of the content width after the
    // 32-point margin, less the cell's inner margin; the heading's left column at half the
    // content width less the gap; the seller's card at half less the card's margins.
    const double articleEnd = 32 + 531.28 * 3 / 7.1 - 6;
    // The content width is A4's 595.28 points less two margins of 32, which is 531.28. The limits
    // come to about 250.5 for the article column, 289.6 for the heading and 283.6 for the card.
    const double headingEnd = 32 + (531.28 - 16) / 2;
    const double cardEnd = 32 + 531.28 / 2 - 4 - 10;
    struct Column
    {
        double end;
        // The distinct tops of the words found in this column. Words on one line share a top, so
        // the size of the set is the number of lines.
        std::set<double> lines;
    };
    Column article{articleEnd, {}}, heading{headingEnd, {}}, card{cardEnd, {}};
    for (auto match = word.globalMatch(QString::fromUtf8(boxes.out)); match.hasNext();) {
        const auto m = match.next();
        const double top = m.captured(1).toDouble();
        // The box height stands in for the font size, the only thing that tells the company's
        // words in the heading from the same words in the card.
        const double height = m.captured(3).toDouble() - top;
        Column *column = nullptr;
        if (m.captured(4).startsWith(u("désignation")))
            column = &article;
        else if (m.captured(4).startsWith(u("société")))
            column = height > 12 ? &heading : &card; // 16 points in the heading, 8 in the card
        if (!column)
            continue;
        // Half a point of tolerance absorbs rounding in the reported boxes.
        EXPECT_LE(m.captured(2).toDouble(), column->end + 0.5) << m.captured(4).toStdString();
        column->lines.insert(top);
    }
    // These counts prove that the names really wrapped. They also fail if no word was recognised,
    // a case in which the edge checks above would pass without testing anything.
    EXPECT_GT(article.lines.size(), 3u);
    EXPECT_GT(heading.lines.size(), 1u);
    EXPECT_GT(card.lines.size(), 1u);
}

TEST_F(InvoicePdf, TheQrCodeReadsBackAsTheRecordsText)
{
    // 13 + 400 + 1 = 414 characters, which needs a far denser code than the usual text and must
    // still be readable at 150 dpi.
    const QString longText = QStringLiteral("F;TS01000123;") + QString(400, u'X') + u';';
    const std::pair<Json, QByteArray> cases[] = {
        {confirmedSale()["dgiResponses"]["confirmation"]["qrCode"],
         "F;TS01000123;TESTABCDEFGHIJ"
         "KLMNOPQRST;3202301234567;"
         "20240305090744"},
        {toUtf8(longText), longText.toUtf8()},
        {12345, {}}, // not a text: no QR code
        {"", {}},
    };
    for (const auto &[qrCode, expected] : cases) {
        SCOPED_TRACE(qrCode.dump());
        Json record = confirmedSale();
        record["dgiResponses"]["confirmation"]["qrCode"] = qrCode;
        const QByteArray read = pdfQrCodes(print(record));
        // zbarimg ends each text with a line break, so one is added to a non-empty expectation.
        // With no code on the page its output is empty and nothing is added.
        EXPECT_EQ(read, expected.isEmpty() ? QByteArray() : expected + '\n');
    }
}

TEST_F(InvoicePdf, APartTallerThanAPageOrAnOverlongQrTextFailsWithAReason)
{
    // 3000 short words wrap into far more lines than one page holds. They can be broken anywhere,
    // so it is the height of the part that fails and not its width.
    QStringList manyWords;
    for (int i = 0; i < 3000; ++i)
        manyWords << QStringLiteral("mot");
    Json longCompany = confirmedSale();
    longCompany["companyName"] = toUtf8(manyWords.join(u' '));
    Json longArticle = confirmedSale();
    // Index 1 in the record is the second article, and the reason names it as "article 2", counted
    // from one.
    longArticle["request"]["items"][1]["name"] = toUtf8(manyWords.join(u' '));
    Json longQr = confirmedSale();
    // The largest QR code holds 2953 bytes at its lowest error correction, so 3000 characters
    // can't fit.
    longQr["dgiResponses"]["confirmation"]["qrCode"] = std::string(3000, 'x');
    // Words longer than the PDF writer takes in one text, in twelve articles.
    Json longWords = confirmedSale();
    // The first two rounds replace the sale's own articles and the other ten extend the list.
    for (int i = 0; i < 12; ++i)
        longWords["request"]["items"][i] = {
            {"name", std::string(65536, 'W')}, {"price", 100}, {"quantity", 1}, {"taxGroup", "A"}};

    const std::pair<Json, QString> cases[] = {
        {longCompany, u("l’en-tête de la facture ne tient pas sur une page A4")},
        {longArticle, u("la ligne d’article 2 ne tient pas sur une page A4")},
        {longQr, u("le texte du QR code est trop long pour un QR code")},
        {longWords, u("erreur du générateur PDF (code 0x105B, détail 0)")},
    };
    for (const auto &[record, reason] : cases) {
        SCOPED_TRACE(reason.toStdString());
        try {
            // Reaching the next line means that nothing was thrown. An exception of another type
            // isn't caught here and fails the test by itself.
            buildInvoicePdf(record);
            ADD_FAILURE() << "built";
        } catch (const PrintFailure &failure) {
            // Compares the whole reason, since the text is meant for the user and has to name the
            // part that failed.
            EXPECT_EQ(failure.text(), reason);
        }
    }
}

} // namespace
