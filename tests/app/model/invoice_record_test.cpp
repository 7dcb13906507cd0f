// The rules for reading a stored invoice: plain values, amounts, dates, statuses and the amounts
// derived from the articles.

#include "model/amounts.h"
#include "model/date_text.h"
#include "model/invoice_record.h"
#include "model/invoice_status.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using namespace invoiceRecord;

// Malformed text makes the parser throw, so a typing mistake in a table fails the test instead of
// comparing against a wrong value.
Json json(const char *text) { return Json::parse(text); }

// Wraps an expected text as a filled optional, so that it can stand in the same table column as
// std::nullopt.
std::optional<QString> some(const char *text) { return QString::fromUtf8(text); }

TEST(InvoiceRecord, PlainValuesKeepIntegersAndRealsApartAndShowADashForNothing)
{
    // The number's JSON kind decides the text: 2 and 2.0 differ although they are equal as
    // numbers. Null and the empty string both give the dash, but a single space comes back
    // unchanged, so nothing is trimmed before the test for emptiness. 18446744073709551615 is 2^64
    // - 1, which does not fit a signed 64-bit integer and would change if it were read as one.
    const std::pair<const char *, const char *> cases[] = {
        {R"("Riz")", "Riz"},
        {"2", "2"},
        {"2.0", "2.0"},
        {"1.5", "1.5"},
        {"-15", "-15"},
        {"0.1", "0.1"},
        {"true", "true"},
        {"false", "false"},
        {"null", "—"},
        {R"("")", "—"},
        {R"(" ")", " "},
        {"[1,2]", "[1,2]"},
        {"18446744073709551615", "18446744073709551615"},
    };
    for (const auto &[input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(value(json(input)), QString::fromUtf8(expected));
    }
}

TEST(InvoiceRecord, AmountsAreTruncatedTowardZeroAndGrouped)
{
    // Truncation is not rounding down: -1234.6 gives -1 234, where a floor would give -1 235. For
    // -0.5 the integer part is zero and the minus sign must go with it. 1e21 is beyond any 64-bit
    // integer, so a real cannot simply be cast to one before grouping. Texts and booleans are no
    // amounts, even when the text is all digits.
    const std::pair<const char *, std::optional<QString>> cases[] = {
        {"0", some("0")},
        {"999", some("999")},
        {"1000", some("1 000")},
        {"1234567", some("1 234 567")},
        {"-1234", some("-1 234")},
        {"-1234.6", some("-1 234")},
        {"999.99", some("999")},
        {"1234.9", some("1 234")},
        {"-0.5", some("0")},
        {"1500000.0", some("1 500 000")},
        {"1e21", some("1 000 000 000 000 000 000 000")},
        {"18446744073709551615", some("18 446 744 073 709 551 615")},
        {R"("1000")", std::nullopt},
        {"null", std::nullopt},
        {"true", std::nullopt},
    };
    for (const auto &[input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(formatNumber(json(input)), expected);
    }
    EXPECT_EQ(formatAmount(json("1234567")), some("1 234 567 FCFA"));
    // The missing value must pass through: an unreadable amount gives no text at all, not a lone
    // currency name.
    EXPECT_EQ(formatAmount(json(R"("1234567")")), std::nullopt);
}

// Sets the machine's time zone for the life of the object.
class TimeZoneGuard
{
public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may no longer be valid afterwards. The tzset call makes the C library take up the new zone.
    // The environment belongs to the whole process, so the change reaches all code that runs while
    // the object lives.
    explicit TimeZoneGuard(const char *zone)
    {
        if (const char *old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // A variable that was not set is removed again rather than set to an empty text, since an
    // empty TZ is not the same as none. The final tzset is needed for the restored zone to take
    // effect in later tests.
    ~TimeZoneGuard()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set at construction, which is distinct from holding an empty string.
    std::optional<std::string> m_old;
};

TEST(InvoiceRecord, DatesAreShownInLocalTimeOrAsUnknown)
{
    // The guard needs a name: an unnamed temporary would put the old zone back at the end of this
    // statement, before any case ran.
    const TimeZoneGuard westAfrica("Africa/Porto-Novo"); // UTC+1 all year
    // A zoned time goes to UTC and then one hour forward. With +05:30, 09:07 is 03:37 UTC and
    // shows as 04:37; with -0200 it is 11:07 UTC and shows as 12:07. The hour can also carry the
    // day, month and year over, as at 23:30 on 31 December. Impossible dates such as 30 February
    // are refused instead of rolling into March, and so are trailing characters and values that
    // are not strings.
    const std::pair<const char *, const char *> cases[] = {
        {R"("2024-03-05T09:07:44Z")", "05/03/2024 10:07"},
        {R"("2024-12-31T23:30:00Z")", "01/01/2025 00:30"},
        {R"("2024-12-31T23:30:00.123456Z")", "01/01/2025 00:30"},
        {R"("2024-03-05 09:07")", "05/03/2024 09:07"}, // no zone: already local
        {R"("2024-03-05T09:07:44+05:30")", "05/03/2024 04:37"},
        {R"("2024-03-05T09:07:44-0200")", "05/03/2024 12:07"},
        {R"("2024-03-05T09:07+01")", "05/03/2024 09:07"},
        {R"("2024-03-05")", "05/03/2024 00:00"},
        {R"("31/12/2024")", "Date inconnue"},
        {R"("31/12/2024 14:05:09")", "Date inconnue"},
        {R"("2024-02-30T10:00:00Z")", "Date inconnue"},
        {R"("2024-03-05T25:00:00Z")", "Date inconnue"},
        {R"("2024-03-05T09:07:44Zjunk")", "Date inconnue"},
        {R"("")", "Date inconnue"},
        {"1709629664", "Date inconnue"},
        {"null", "Date inconnue"},
    };
    for (const auto &[input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(formatDate(json(input)), QString::fromUtf8(expected));
    }
}

TEST(InvoiceRecord, StatusesHaveAHistoryAndADetailLabelAndAHistoryColour)
{
    // The two label sets differ for "confirming" and "invalid_response", where the detail label is
    // the raw code. Codes are matched with their case, so "Confirmed" is unknown and is shown as
    // it stands, while an empty code gets a label of its own. The colour of unknown codes is also
    // that of several known ones, "cancellation_failed" among them, although the other failures
    // are red.
    const struct
    {
        const char *status;
        const char *history;
        const char *detail;
        // Written as 0xAARRGGBB; the leading FF is full opacity and takes part in the comparison.
        QRgb colour;
    } cases[] = {
        {"confirmed", "Confirmée", "Confirmée", 0xFF4CAF50},
        {"cancelled", "Annulée", "Annulée", 0xFFFF9800},
        {"submitting", "En cours d’envoi", "En cours d’envoi", 0xFF145C9E},
        {"request_failed", "Échec de l’envoi", "Échec de l’envoi", 0xFFF44336},
        {"submission_uncertain", "Envoi incertain", "Envoi incertain", 0xFFF44336},
        {"rejected", "Refusée par la DGI", "Refusée par la DGI", 0xFFF44336},
        {"confirmation_failed", "Confirmation échouée", "Confirmation échouée", 0xFFF44336},
        {"cancellation_failed", "Annulation échouée", "Annulation échouée", 0xFF145C9E},
        {"confirming", "Confirmation en cours", "confirming", 0xFF145C9E},
        {"invalid_response", "Réponse DGI invalide", "invalid_response", 0xFF145C9E},
        {"Confirmed", "Confirmed", "Confirmed", 0xFF145C9E},
        {"", "État inconnu", "État inconnu", 0xFF145C9E},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        // Hides the function of the same name inside the loop; the calls after the loop reach the
        // function again.
        const QString status = QString::fromUtf8(c.status);
        EXPECT_EQ(statusLabel(status, StatusLabels::history), QString::fromUtf8(c.history));
        EXPECT_EQ(statusLabel(status, StatusLabels::detail), QString::fromUtf8(c.detail));
        EXPECT_EQ(statusColor(status).rgba(), c.colour);
    }
    // A status that is not text is turned into text, and a missing one becomes the empty string,
    // which statusLabel then shows as "État inconnu".
    EXPECT_EQ(status(json(R"({"status": 3})")), "3");
    EXPECT_EQ(status(json("{}")), "");
}

TEST(InvoiceRecord, MissingOrIllTypedPartsFallBackToEmptyOnes)
{
    const Json empty = Json::object();
    EXPECT_EQ(request(empty), empty);
    EXPECT_EQ(submission(empty), empty);
    // The key is present here but holds a text, so checking only that it exists would not be
    // enough.
    EXPECT_EQ(confirmation(json(R"({"dgiResponses": {"confirmation": "ok"}})")), empty);
    EXPECT_EQ(request(json(R"({"request": [1]})")), empty);
    // Elements that are not objects are dropped and the others keep their order; an object in
    // place of the list gives an empty list.
    EXPECT_EQ(asMapList(json(R"([{"a": 1}, 2, "x", null, {"b": 2}])")),
              (std::vector<Json>{json(R"({"a": 1})"), json(R"({"b": 2})")}));
    EXPECT_TRUE(asMapList(json(R"({"a": 1})")).empty());

    // Nests the given confirmation where qrCode looks for it. A braced pair that starts with a
    // text becomes a JSON object member, hence the doubled braces.
    const auto qr = [](const char *confirmation) {
        return qrCode(Json{{"dgiResponses", {{"confirmation", json(confirmation)}}}});
    };
    EXPECT_EQ(qr(R"({"qrCode": "F;SIM;ABC"})"), some("F;SIM;ABC"));
    EXPECT_EQ(qr(R"({"qrCode": ""})"), std::nullopt);
    EXPECT_EQ(qr(R"({"qrCode": 12})"), std::nullopt);
    EXPECT_EQ(qr("{}"), std::nullopt);
}

TEST(InvoiceRecord, TheTotalToShowIsTheAuthoritysWhenPresent)
{
    // Any dgiTotal other than null counts as the authority's, zero included. In the second row it
    // is the text "1000": it still wins over the estimate of 900, and since formatAmount refuses
    // texts, nothing is shown rather than the estimate.
    const struct
    {
        const char *record;
        bool authority;
        std::optional<QString> shown;
    } cases[] = {
        {"{}", false, std::nullopt},
        {R"({"dgiTotal": "1000", "estimatedTotal": 900})", true, std::nullopt},
        {R"({"dgiTotal": null, "estimatedTotal": 1234567})", false, some("1 234 567 FCFA")},
        {R"({"dgiTotal": 1500000, "estimatedTotal": 1})", true, some("1 500 000 FCFA")},
        {R"({"dgiTotal": 0})", true, some("0 FCFA")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.record);
        const Json record = json(c.record);
        EXPECT_EQ(hasAuthorityTotal(record), c.authority);
        EXPECT_EQ(formatAmount(totalToShow(record)), c.shown);
    }
}

TEST(InvoiceRecord, LineTotalsGroupTotalsAndSpecificTaxes)
{
    // B comes before A on purpose, to tell order of appearance from alphabetical order. Two
    // articles have no usable group, and the last one has texts where numbers belong.
    const std::vector<Json> articles = asMapList(json(R"([
        {"name": "b1", "price": 100, "quantity": 1, "taxGroup": "B"},
        {"name": "a", "price": 200, "quantity": 1, "taxGroup": "A"},
        {"name": "b2", "price": 300, "quantity": 1, "taxGroup": "B"},
        {"name": "sans groupe", "price": 5, "quantity": 1, "taxGroup": ""},
        {"name": "aucun", "price": 7, "quantity": 1},
        {"name": "g", "price": 1000, "quantity": 1.5, "taxGroup": "G", "taxSpecific": 50},
        {"name": "texte", "price": "12", "quantity": "2", "taxGroup": "A", "taxSpecific": "9"}])"));

    EXPECT_EQ(lineTotal(articles[0]), json("100"));
    // The specific tax is added once, not per unit: 1000 × 1.5 + 50 = 1550.0. The real quantity
    // makes the result a real.
    EXPECT_EQ(lineTotal(articles[5]), json("1550.0"));
    EXPECT_EQ(formatNumber(lineTotal(articles[5])), some("1 550"));
    // Texts count as zero here, even "12" and "2".
    EXPECT_EQ(lineTotal(articles[6]), json("0"));
    EXPECT_EQ(lineTotal(json(R"({"price": 1000, "quantity": 2.0})")), json("2000.0"));

    // Groups follow their first appearance, and articles with an empty or missing group are left
    // out. B sums 100 + 300 = 400. G is 1500.0, not 1550.0, because the specific tax stays out of
    // the group totals.
    const std::vector<GroupTotal> groups = groupTotals(articles);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].group, "B");
    EXPECT_EQ(groups[0].amount, json("400"));
    EXPECT_EQ(groups[1].group, "A");
    EXPECT_EQ(groups[1].amount, json("200"));
    EXPECT_EQ(groups[2].group, "G");
    EXPECT_EQ(groups[2].amount, json("1500.0"));

    // The authority's figure of a group wins on screen when it is a number; "G" has no key.
    const Json submission = json(R"({"taa": 11800, "tab": "5000", "tag": 1})");
    EXPECT_EQ(groupAmountShown(groups[1], submission), json("11800"));
    // The figure for B is the text "5000", so the computed 400 stays; the next check gives it as a
    // number and it wins.
    EXPECT_EQ(groupAmountShown(groups[0], submission), json("400"));
    EXPECT_EQ(groupAmountShown(groups[0], json(R"({"tab": 5000})")), json("5000"));
    EXPECT_EQ(groupAmountShown(groups[2], submission), json("1500.0"));

    // A total of nothing but zeros is reported as no total, as is a list without the key. Negative
    // taxes count and texts are skipped: -50 + 200 gives 150, with "7" ignored.
    const std::pair<const char *, std::optional<Json>> taxes[] = {
        {R"([{"taxSpecific": 0}, {"taxSpecific": 0}])", std::nullopt},
        {R"([{"taxSpecific": 0}, {"taxSpecific": 200}])", json("200")},
        {R"([{"taxSpecific": -50}, {"taxSpecific": 200}, {"taxSpecific": "7"}])", json("150")},
        {"[{}]", std::nullopt},
    };
    for (const auto &[list, expected] : taxes) {
        SCOPED_TRACE(list);
        EXPECT_EQ(specificTaxTotal(asMapList(json(list))), expected);
    }
}

} // namespace
