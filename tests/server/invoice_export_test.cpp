// GET /api/v1/invoices/export: a CSV file that a spreadsheet opens as it is, read back here by a
// reader of RFC 4180 (with ";"), filtered like the listing, streamed in chunks.
#include "support/invoices.h"
#include "support/seed.h"
#include "support/server_process.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using Row = std::vector<std::string>;

// RFC 4180 with ";" between cells: quoted cells may hold ";", line breaks and doubled quotes.
// Every line must end with CRLF.
std::vector<Row> readCsv(const std::string &text)
{
    // A small state machine: `quoted` decides whether ";" and line breaks are separators or text.
    // A line counts only once its CRLF is read, which is why leftovers are checked at the end.
    std::vector<Row> rows;
    Row row;
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Two quotes inside a quoted cell stand for one, so "a""b" reads as a"b. This has to
            // be tried before the single quote that closes the cell.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                cell += text[++i];
            else if (c == '"')
                quoted = false;
            else
                cell += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            row.push_back(std::move(cell));
            // A moved-from string has no guaranteed content, so it is cleared before the next cell
            // is gathered.
            cell.clear();
        } else if (c == '\r') {
            EXPECT_EQ(text.substr(i, 2), "\r\n") << "a line ends with CRLF";
            row.push_back(std::move(cell));
            cell.clear();
            rows.push_back(std::move(row));
            row.clear();
            // Steps over the line feed, which would otherwise become the first character of the
            // next line.
            ++i;
        } else {
            cell += c;
        }
    }
    EXPECT_TRUE(cell.empty() && row.empty()) << "the last line ends with CRLF";
    return rows;
}

// An ISO 8601 UTC instant as the server at UTC+1 writes it: dd/MM/yyyy HH:mm.
std::string atUtcPlusOne(const std::string &iso)
{
    std::tm parts{};
    strptime(iso.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    // timegm reads the parts as UTC whatever the zone of the test machine. The hour is added to
    // the count of seconds, so the date carries over too: 2024-01-31T23:30:00Z becomes 01/02/2024
    // 00:30.
    const std::time_t local = timegm(&parts) + 3600;
    gmtime_r(&local, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%d/%m/%Y %H:%M", &parts);
    return text;
}

// The UTF-8 mark by which spreadsheets recognise the encoding. It is not part of the first cell,
// so the tests cut it off before readCsv.
const std::string byteOrderMark = "\xEF\xBB\xBF";

// The members are initialised in the order they are declared, and each uses the ones before it:
// the folder, the accounts in it, the server on it, then the client and its token. Reordering them
// would break the setup.
class InvoiceExportTest : public ::testing::Test
{
protected:
    DataFolder data;
    TwoCompanies accounts{data};
    // This zone is UTC+1 all year, without summer time, so atUtcPlusOne can add a fixed hour.
    ServerProcess server{data, {"--time-zone", "Africa/Porto-Novo"}};
    httplib::Client client = server.client();
    std::string token = login(client, TwoCompanies::emailA, TwoCompanies::password);
    int keys = 0;

    // Each call takes a new key, so two equal envelopes would still become two invoices.
    Json submitted(const Json &envelope)
    {
        const auto answer =
            submitInvoice(client, token, "export-" + std::to_string(++keys), envelope);
        EXPECT_EQ(answer->status, 202) << answer->body;
        return body(answer);
    }

    // Confirms with the total the server gave back, not one worked out here. The record returned
    // is the one after confirmation, which carries the code that a credit note refers to.
    Json confirmed(const Json &envelope)
    {
        const auto record = submitted(envelope);
        const auto answer = confirmInvoice(client, token, record["id"], record["dgiTotal"]);
        EXPECT_EQ(answer->status, 200) << answer->body;
        return body(answer);
    }

    static Json forBuyer(const std::string &name, const std::string &ifu, Json items)
    {
        auto envelope = sale(TwoCompanies::ifuA, std::move(items));
        envelope["client"] = {{"name", name}, {"ifu", ifu}};
        return envelope;
    }

    // `query` brings its own "?".
    httplib::Result exported(const std::string &query = "")
    {
        return client.Get("/api/v1/invoices/export" + query, bearer(token));
    }
};

TEST_F(InvoiceExportTest, ReadsBackAsTheInvoicesWithFrenchHeaderAndInertFormulas)
{
    // Besides starting with "=", this name holds ";" and quotes, so its cell must be both defused
    // and quoted.
    const std::string formula = R"(=HYPERLINK("http://exemple.bj";"clic"))";
    // Holds each thing that forces quoting, ";", quotes and a line break, but starts with a plain
    // letter and so must come back unchanged.
    const std::string awkward = "Épicerie « Zoé »; \"Le Port\"\nCotonou";
    auto withAib = forBuyer(formula, "3201234567001",
                            {article("Riz", 1000, 2.0, "A"), article("Huile", 11800, 1.0, "B")});
    withAib["aib"] = "A";
    const auto first = confirmed(withAib);
    const auto second =
        confirmed(forBuyer(awkward, "3201234567002", {article("Cajou", 5900, 1.0, "D")}));
    auto credit = forBuyer("-Remise", "", {article("Huile", 11800, 1.0, "B")});
    credit["type"] = "FA";
    // The credit note needs the code of a confirmed invoice, so `first` has to be confirmed before
    // this.
    credit["reference"] = first["dgiResponses"]["confirmation"]["codeMECeFDGI"];
    const auto note = confirmed(credit);
    const auto pending = submitted(forBuyer("@Client +229", "", {article("Eau", 500, 1.0, "E")}));
    const auto tokenB = login(client, TwoCompanies::emailB, TwoCompanies::password);
    // An invoice of the other company, which must not appear in the export.
    submitInvoice(client, tokenB, "export-b",
                  sale(TwoCompanies::ifuB, {article("Riz", 700, 1.0, "A")}));

    const auto answer = exported();
    ASSERT_EQ(answer->status, 200) << answer->body;
    EXPECT_EQ(answer->get_header_value("Content-Type"), "text/csv; charset=utf-8");
    EXPECT_EQ(answer->get_header_value("Transfer-Encoding"), "chunked");
    ASSERT_TRUE(answer->body.starts_with(byteOrderMark));
    const auto rows = readCsv(answer->body.substr(byteOrderMark.size()));
    // The header and the four invoices of this company; a sixth row would be the other company's.
    ASSERT_EQ(rows.size(), 5u) << answer->body;
    EXPECT_EQ(rows[0],
              (Row{"Date", "Type", "Numéro", "Code MECeF/DGI", "État", "Client", "IFU du client",
                   "Total", "Groupe A", "Groupe B", "Groupe C", "Groupe D", "Groupe E", "Groupe F",
                   "AIB", "Référence"}));

    // Newest first; each line is its invoice, as the listing gives it.
    const auto line = [](const Json &record, const std::string &status, const std::string &buyer,
                         const std::string &buyerIfu, const std::string &reference) {
        const auto &figures = record["dgiResponses"]["submission"];
        // Sixteen cells in the order of the header: eight here, seven amounts from the loop and
        // the reference. The pending invoice has no confirmation, so value() falls back to an
        // empty object and then to an empty code.
        Row row = {
            atUtcPlusOne(record["createdAt"]),
            record["type"],
            std::to_string(record["id"].get<long long>()),
            record["dgiResponses"].value("confirmation", Json::object()).value("codeMECeFDGI", ""),
            status,
            buyer,
            buyerIfu,
            std::to_string(record["dgiTotal"].get<long long>())};
        for (const char *key : {"taa", "tab", "tac", "tad", "tae", "taf", "aib"})
            row.push_back(std::to_string(figures[key].get<long long>()));
        row.push_back(reference);
        return row;
    };
    // A name that starts with "@", "-" or "=" gets an apostrophe in front, so that a spreadsheet
    // shows it as text instead of evaluating it.
    EXPECT_EQ(rows[1], line(pending, "En attente de confirmation", "'@Client +229", "", ""));
    EXPECT_EQ(rows[2],
              line(note, "Confirmée", "'-Remise", "",
                   first["dgiResponses"]["confirmation"]["codeMECeFDGI"]));
    EXPECT_EQ(rows[3], line(second, "Confirmée", awkward, "3201234567002", ""));
    EXPECT_EQ(rows[4], line(first, "Confirmée", "'" + formula, "3201234567001", ""));
    // The comparison above would also hold with a tax of 0 on both sides; this makes sure there
    // was one to export.
    EXPECT_NE(rows[4][14], "0"); // the AIB is there

    // The listing's filters; a malformed one is refused before anything is written.
    EXPECT_EQ(readCsv(exported("?type=FA")->body.substr(byteOrderMark.size())).size(), 2u);
    // "zoe" must find "Zoé", so the search ignores case and accents. The pending invoice is left
    // out by the status.
    EXPECT_EQ(readCsv(exported("?q=zoe&status=confirmed")->body.substr(byteOrderMark.size())),
              (std::vector<Row>{rows[0], rows[3]}));
    // February 2024 has 29 days: the text has the form of a date but names no day.
    const auto refused = exported("?from=2024-02-30");
    EXPECT_EQ(refused->status, 400);
    EXPECT_TRUE(body(refused)["error"].is_string());
    EXPECT_EQ(client.Get("/api/v1/invoices/export")->status, 401);
}

TEST(InvoiceExportStreamTest, ThousandsOfInvoicesArriveWholeInOrderOnAConnectionThatGoesOn)
{
    DataFolder data;
    TwoCompanies accounts(data);
    const auto ids =
        seedInvoices(data, TwoCompanies::ifuA, std::vector<std::string>(5000, "cancelled"));
    ServerProcess server(data);
    auto client = server.client();
    // Lets the last request use the connection that carried the chunked answer, so a badly ended
    // stream would show there.
    client.set_keep_alive(true);
    const auto token = login(client, TwoCompanies::emailA, TwoCompanies::password);

    const auto answer = client.Get("/api/v1/invoices/export", bearer(token));
    ASSERT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Transfer-Encoding"), "chunked");
    const auto rows = readCsv(answer->body.substr(byteOrderMark.size()));
    ASSERT_EQ(rows.size(), ids.size() + 1);
    // Newest first against ids kept oldest first: row 1 holds ids[4999] and row 5000 holds ids[0].
    // The 1 added skips the header.
    for (std::size_t i = 0; i < ids.size(); ++i)
        ASSERT_EQ(rows[i + 1][2], std::to_string(ids[ids.size() - 1 - i])) << i;
    EXPECT_EQ(rows.back()[4], "Annulée");
    // The same connection answers the next request.
    EXPECT_EQ(client.Get("/api/v1/invoices?perPage=1", bearer(token))->status, 200);
}

} // namespace
