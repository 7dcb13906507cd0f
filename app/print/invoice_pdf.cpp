/*
 * Turns a stored invoice record into a PDF, and derives its print job and file names.
 * buildInvoicePdf takes the nested maps and lists out of the JSON once, then hands them to helpers
 * that build a tree of PDF elements for one part of the page. It adds those trees to a PdfFlow
 * from top to bottom, so the order of the calls is the order on paper, and render() gives the
 * bytes at the end. The helpers keep no state between calls; ArticleHeading alone caches the cell
 * it has fitted to a width.
 */
#include "print/invoice_pdf.h"

#include "model/amounts.h"
#include "model/date_text.h"
#include "model/invoice_record.h"
#include "print/invoice_pdf_blocks.h"
#include "print/pdf_flow.h"
#include "print/print_failure.h"
#include "print/qr_modules.h"
#include "print/win_ansi_text.h"

#include <cmath>

using namespace invoiceRecord;

namespace {

// Relative column widths, in the order of the texts of a row: article, unit price, quantity, tax,
// amount. They add up to 7.1, so the article column gets 3 / 7.1, about 42 %, of the shared width.
// Heading and article rows both take their weights here, which keeps their columns aligned.
constexpr double articleWeights[] = {3, 1.2, 0.8, 0.7, 1.4};
// Fixed width in points of the box around the total, independent of the length of the amount.
constexpr double totalBoxWidth = 190;
constexpr double qrSide = 125;

// An amount that formatAmount cannot format prints as zero, not as the missing-value text that
// value() gives for other fields.
QString amountText(const Json &number)
{
    return formatAmount(number).value_or(QStringLiteral("0 FCFA"));
}

PdfElementPtr text(const QString &content, TextStyle style = {}, TextAlign align = TextAlign::left)
{
    return std::make_unique<PdfText>(content, style, align);
}

PdfElementPtr space(double height) { return std::make_unique<PdfSpace>(height); }

// Takes the vector by value because the elements have a single owner: callers move their list in
// and must not use it afterwards.
PdfElementPtr column(std::vector<PdfElementPtr> children)
{
    return std::make_unique<PdfColumn>(std::move(children));
}

PdfElementPtr headingBand(const Json &record, const Json &operatorMap)
{
    // Filled by push_back, not from a braced list: an initializer list would have to copy its
    // elements, and these pointers can only be moved.
    std::vector<PdfElementPtr> left;
    left.push_back(
        text(value(jsonMember(record, "companyName")), TextStyle{true, 16, printColor::darkSlate}));
    left.push_back(space(5));
    left.push_back(text(QStringLiteral("IFU vendeur : ") + value(jsonMember(record, "ifu"))));
    left.push_back(text(QStringLiteral("Opérateur : ") + value(jsonMember(operatorMap, "name"))));

    // The confirmation code is the title of a confirmed invoice. Without one, value() gives the
    // missing-value text, which is replaced by "Facture " and the invoice type; a real code does
    // not contain that text and stays as it is.
    QString title = value(jsonMember(confirmation(record), "codeMECeFDGI"));
    title.replace(missingValue(), QStringLiteral("Facture ") + value(jsonMember(record, "type")));
    constexpr TextAlign right = TextAlign::right;
    std::vector<PdfElementPtr> rightColumn;
    rightColumn.push_back(
        text(QStringLiteral("FACTURE NORMALISÉE"), TextStyle{true, 9, printColor::teal}, right));
    rightColumn.push_back(space(5));
    rightColumn.push_back(text(title, TextStyle{true, 14}, right));
    rightColumn.push_back(
        text(QStringLiteral("Référence interne #") + value(jsonMember(record, "id")), {}, right));
    rightColumn.push_back(text(formatDate(jsonMember(record, "createdAt")), {}, right));

    return pdfHeadingBand(column(std::move(left)), column(std::move(rightColumn)));
}

PdfElementPtr parties(const Json &record, const Json &operatorMap, const Json &buyer)
{
    const QStringList seller{
        value(jsonMember(record, "companyName")),
        QStringLiteral("IFU : ") + value(jsonMember(record, "ifu")),
        QStringLiteral("Opérateur : ") + value(jsonMember(operatorMap, "name")),
    };
    // The name line is present even without a name, so the card has at least one line.
    QStringList client{value(jsonMember(buyer, "name"))};
    // These lines appear when the buyer has the key with a non-null value. A buyer with a name and
    // an address alone gives two lines, without placeholders for the IFU and the contact.
    const std::pair<const char *, QString> optionalLines[] = {
        {"ifu", QStringLiteral("IFU : ")},
        {"address", QStringLiteral("Adresse : ")},
        {"contact", QStringLiteral("Contact : ")},
    };
    for (const auto &[key, label] : optionalLines)
        if (!jsonMember(buyer, key).is_null())
            client << label + value(jsonMember(buyer, key));
    // An empty buyer map still has its name line from above; this line follows it to say that no
    // client was entered.
    if (buyer.empty())
        client << QStringLiteral("Client non renseigné");

    // Neither cell is given a weight or a width, so both cards are laid out under the same
    // defaults.
    std::vector<PdfRow::Cell> cells;
    cells.push_back({pdfInfoCard(QStringLiteral("VENDEUR"), seller)});
    cells.push_back({pdfInfoCard(QStringLiteral("CLIENT"), client)});
    return std::make_unique<PdfRow>(std::move(cells));
}

// A heading of the article table: a bold cell at 12 points or, where the heading's longest word
// would not fit its column at that size, at the size at which it fits, so that a heading never
// breaks inside a word.
class ArticleHeading : public PdfElement
{
public:
    explicit ArticleHeading(QString text) : m_text(std::move(text)) {}
    // Measuring and drawing go through the same cellAt, so at a given width the height reserved is
    // that of the cell drawn.
    double height(const PdfCanvas &canvas, double width) const override
    {
        return cellAt(canvas, width).height(canvas, width);
    }
    void draw(PdfCanvas &canvas, double x, double top, double width) const override
    {
        cellAt(canvas, width).draw(canvas, x, top, width);
    }

private:
    // Returns the cell fitted to `width`, rebuilding it when the width differs from that of the
    // last call. The reference points into m_cell, so it holds until a call with another width.
    const PdfElement &cellAt(const PdfCanvas &canvas, double width) const
    {
        if (width != m_width) {
            // cellMargins repeats the 6-point left and right insets of pdfCell; the two must
            // change together, or the fitted word would be measured against the wrong room.
            constexpr double size = 12, cellMargins = 2 * 6;
            double widest = 0;
            // Lines can break at spaces, so the longest word, not the whole heading, decides the
            // size. It is measured in bold at 12 points, as WinAnsi bytes, which is what the
            // canvas expects.
            for (const QString &word : m_text.split(u' '))
                widest = std::max(widest, canvas.textWidth(toWinAnsi(word), TextStyle{true, size}));
            // Text width grows in proportion to the size, so one division finds the fit. In a
            // 60-point column the room is 48; a word 50 points wide at size 12 gives 12 * 48 / 50
            // = 11.52, cut to 11.5, where it takes about 47.9. A column no wider than its margins
            // keeps size 12, as the formula would give zero or less.
            const double room = width - cellMargins;
            // Rounded down to a tenth of a point, which still fits.
            const double fitting =
                widest > room && room > 0 ? std::floor(size * room / widest * 10) / 10 : size;
            m_cell = pdfCell(m_text, true, fitting);
            m_width = width;
        }
        return *m_cell;
    }

    QString m_text;
    // Width for which m_cell was built. The initial -1 matches no real width, so the first call
    // builds the cell. Both fields are mutable because the const height() fills them.
    mutable double m_width = -1;
    mutable PdfElementPtr m_cell;
};

// One row of the article table, with its rule underneath.
PdfElementPtr articleRow(const QStringList &texts, bool heading, QRgb ruleColor)
{
    // `texts` must hold no more entries than articleWeights, which is indexed alongside it without
    // a check. Both callers pass five.
    std::vector<PdfRow::Cell> cells;
    for (qsizetype i = 0; i < texts.size(); ++i)
        cells.push_back({heading ? std::make_unique<ArticleHeading>(texts[i]) : pdfCell(texts[i]),
                         articleWeights[i]});
    return pdfTableRow(std::move(cells), heading, ruleColor);
}

// The five texts of an article row, in the order of the headings in articlesOpening and of
// articleWeights; a change to one needs the same change in the others.
QStringList articleTexts(const Json &article)
{
    QString name = value(jsonMember(article, "name"));
    // The code goes under the name in the same cell, after a line break, so an article without a
    // code leaves no blank line.
    if (!jsonMember(article, "code").is_null())
        name += QStringLiteral("\nCode : ") + jsonText(jsonMember(article, "code"));
    return {name, amountText(jsonMember(article, "price")), value(jsonMember(article, "quantity")),
            value(jsonMember(article, "taxGroup")), amountText(lineTotal(article))};
}

// The title of the article table and its first row (the heading, or the text for no article):
// never left alone at the foot of a page.
PdfElementPtr articlesOpening(const std::vector<Json> &articles)
{
    // Title and first row are put in one column, which the flow receives as a single block; as
    // separate blocks they could land on different pages.
    std::vector<PdfElementPtr> parts;
    parts.push_back(
        text(QStringLiteral("DÉTAIL DES ARTICLES"), TextStyle{true, 10, printColor::slate}));
    parts.push_back(space(7));
    if (articles.empty())
        parts.push_back(text(QStringLiteral("Aucun article enregistré.")));
    else
        parts.push_back(articleRow({QStringLiteral("Article"), QStringLiteral("Prix unitaire"),
                                    QStringLiteral("Quantité"), QStringLiteral("Taxe"),
                                    QStringLiteral("Montant TTC")},
                                   true, printColor::ruleGrey));
    return column(std::move(parts));
}

PdfElementPtr summaryBand(const Json &record, const std::vector<Json> &articles,
                          const std::vector<Json> &payments)
{
    const TextStyle small{false, 9};
    std::vector<PdfElementPtr> left;
    left.push_back(pdfSectionTitle(QStringLiteral("VENTILATION FISCALE")));
    for (const GroupTotal &group : groupTotals(articles))
        left.push_back(std::make_unique<PdfPadding>(PdfInsets{0, 2, 0, 2},
                                                    text(QStringLiteral("Groupe ") + group.group
                                                             + QStringLiteral(" : ")
                                                             + amountText(group.amount),
                                                         small)));
    // An empty optional means there is no specific tax to report, and the line is left out instead
    // of showing zero.
    if (const std::optional<Json> taxes = specificTaxTotal(articles))
        left.push_back(text(QStringLiteral("Taxes spécifiques : ") + amountText(*taxes), small));
    // The AIB is part of the total: without its line the breakdown would not add up.
    if (const Json aib = jsonMember(submission(record), "aib"); aib.is_number())
        left.push_back(text(QStringLiteral("AIB : ") + amountText(aib), small));
    left.push_back(space(10));
    left.push_back(pdfSectionTitle(QStringLiteral("RÉPARTITION DES PAIEMENTS")));
    for (const Json &payment : payments)
        left.push_back(text(value(jsonMember(payment, "name")) + QStringLiteral(" : ")
                                + amountText(jsonMember(payment, "amount")),
                            small));
    if (payments.empty())
        left.push_back(text(QStringLiteral("Paiement non renseigné.")));

    std::vector<PdfElementPtr> total;
    total.push_back(text(QStringLiteral("TOTAL TTC"), TextStyle{false, 9, printColor::white},
                         TextAlign::right));
    total.push_back(space(5));
    // The total comes from the record through totalToShow, not from adding up the lines printed at
    // the left.
    total.push_back(text(amountText(totalToShow(record)), TextStyle{true, 15, printColor::white},
                         TextAlign::right));
    // The padding is inside the box, so the slate fill extends 12 points beyond the white text on
    // every side.
    auto box = std::make_unique<PdfBox>(
        printColor::slate, std::nullopt,
        std::make_unique<PdfPadding>(PdfInsets{12, 12, 12, 12}, column(std::move(total))));

    std::vector<PdfRow::Cell> cells;
    cells.push_back({column(std::move(left))});
    // Weight 0 with an explicit width: the box takes 190 points and no share of the remaining
    // width, which is left to the breakdown.
    cells.push_back({std::move(box), 0, totalBoxWidth});
    return std::make_unique<PdfRow>(std::move(cells), 16);
}

PdfElementPtr securityBlock(const Json &record, const Json &elements)
{
    const Json &dateTime = jsonMember(elements, "dateTime");
    std::vector<PdfElementPtr> lines;
    lines.push_back(pdfSectionTitle(QStringLiteral("ÉLÉMENTS DE SÉCURITÉ e-MCF")));
    lines.push_back(
        text(QStringLiteral("Code MECeF/DGI : ") + value(jsonMember(elements, "codeMECeFDGI"))));
    lines.push_back(text(QStringLiteral("Compteurs : ") + value(jsonMember(elements, "counters"))));
    lines.push_back(text(QStringLiteral("NIM : ") + value(jsonMember(elements, "nim"))));
    // The time given with the security elements comes first; the record's own confirmation time
    // stands in when it is null.
    lines.push_back(
        text(QStringLiteral("Heure : ")
             + value(dateTime.is_null() ? jsonMember(record, "confirmedAt") : dateTime)));
    return column(std::move(lines));
}

} // namespace

QByteArray buildInvoicePdf(const Json &record)
{
    // Everything below reads these values, so the fall-backs for absent parts of the request are
    // applied once, here.
    const Json requestMap = request(record);
    const Json operatorMap = asMap(jsonMember(requestMap, "operator"));
    const Json buyer = asMap(jsonMember(requestMap, "client"));
    const std::vector<Json> articles = asMapList(jsonMember(requestMap, "items"));
    const std::vector<Json> payments = asMapList(jsonMember(requestMap, "payment"));
    const Json elements = confirmation(record);

    PdfFlow flow;
    flow.addBlock(headingBand(record, operatorMap), QStringLiteral("l’en-tête de la facture"));
    flow.addSpace(16);
    flow.addBlock(parties(record, operatorMap, buyer),
                  QStringLiteral("le cadre du vendeur et du client"));
    flow.addSpace(16);
    flow.addBlock(articlesOpening(articles), QStringLiteral("le titre du détail des articles"));
    // The rule under the last row is darker, to close the table. With three articles, i = 0 and 1
    // get ruleGrey and i = 2 gets tableBottomGrey, since 3 < 3 is false. Each row is its own
    // block, which lets the table break between rows; row numbers in the block names start at 1.
    for (size_t i = 0; i < articles.size(); ++i)
        flow.addBlock(articleRow(articleTexts(articles[i]), false,
                                 i + 1 < articles.size() ? printColor::ruleGrey
                                                         : printColor::tableBottomGrey),
                      QStringLiteral("la ligne d’article %1").arg(i + 1));
    flow.addSpace(16);
    flow.addBlock(summaryBand(record, articles, payments),
                  QStringLiteral("le récapitulatif des taxes, paiements et total"));
    // An unconfirmed invoice has no elements, and the space goes with the block so that no gap is
    // left.
    if (!elements.empty()) {
        flow.addSpace(18);
        flow.addBlock(securityBlock(record, elements),
                      QStringLiteral("le bloc des éléments de sécurité"));
    }
    // Decided by qrCode alone, independently of the security block above.
    if (const std::optional<QString> code = qrCode(record)) {
        // Encoded before anything is added for it, so a text that is too long abandons the whole
        // printout; an invoice is not printed without the QR code it should carry.
        std::optional<QrModules> qr = encodeQrModules(*code);
        if (!qr)
            throw PrintFailure(QStringLiteral("le texte du QR code est trop long pour un QR code"));
        flow.addSpace(12);
        flow.addBlock(std::make_unique<PdfModuleGrid>(std::move(qr->modules), qr->count, qrSide),
                      QStringLiteral("le QR code"));
    }
    return flow.render();
}

QString invoiceJobName(const Json &record)
{
    // Qualified to name the reader of record fields, as distinct from the text() above that makes
    // a PDF element.
    return QStringLiteral("facture_")
        + invoiceRecord::text(record, "id").value_or(QStringLiteral("emcf"))
        + QStringLiteral(".pdf");
}

QString invoiceFileName(const Json &record)
{
    // Works on a copy of the job name and replaces characters one for one, so the length and the
    // ".pdf" ending are kept: "facture_12/3.pdf" becomes "facture_12_3.pdf".
    QString name = invoiceJobName(record);
    for (QChar &c : name)
        if (c.category() == QChar::Other_Control || QStringView(u"/\\:*?\"<>|").contains(c))
            c = u'_';
    return name;
}
