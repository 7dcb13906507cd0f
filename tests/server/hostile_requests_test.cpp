// Requests an attacker or a broken client would send, written byte by byte on raw sockets: each
// gets its refusal, nothing unreadable is stored, and the server keeps answering with its
// memory bounded.
#include "support/invoices.h"
#include "support/raw_connection.h"
#include "support/seed.h"
#include "support/server_process.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

// Sends hand-built bytes over raw sockets, so that requests can break rules an HTTP library would
// keep, and reads the status and JSON out of the raw answer. The tests cover malformed or
// oversized requests, connections that stall while sending, readers that do not take their
// answers, and the ids of deleted clients. Beside the raw connections an ordinary client checks
// that normal requests are still served and that refused ones stored nothing. Each test starts its
// own server on its own data folder, so its counts begin from a known state.
int statusOf(const std::string &answer)
{
    // "HTTP/1.1 " takes nine characters, so the three digits start at index 9: "HTTP/1.1 422 ..."
    // gives 422. A shorter or empty answer gives 0, which matches no expected status.
    return answer.size() > 12 ? std::stoi(answer.substr(9, 3)) : 0;
}

// Gives null both when the header never ends and when what follows it is not JSON.
Json bodyOf(const std::string &answer)
{
    const auto end = answer.find("\r\n\r\n");
    if (end == std::string::npos)
        return nullptr;
    // The false turns parse exceptions off, so bad text comes back as a discarded value. The 4
    // steps over the empty line that ends the header.
    const auto parsed = Json::parse(answer.substr(end + 4), nullptr, false);
    return parsed.is_discarded() ? Json(nullptr) : parsed;
}

// Reads the resident memory Linux reports for the process. In a line such as "VmRSS:   12345 kB"
// stol skips the blanks and stops before the unit, giving 12345. Without such a line the result is
// -1.
long residentKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Content-Length is added only when a body is passed. A case that frames its body itself, by
// chunks or by a length of its own, leaves `body` empty and appends its bytes after the call, or
// the request would carry two framings. Each line in `headers` must bring its own CRLF.
std::string request(const std::string &method, const std::string &target, const std::string &token,
                    const std::string &headers = {}, const std::string &body = {})
{
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token
        + "\r\nContent-Type: application/json\r\n" + headers
        + (body.empty() ? "" : "Content-Length: " + std::to_string(body.size()) + "\r\n") + "\r\n"
        + body;
}

// A valid sale with one more member, `extra`, at the top.
std::string saleWith(const std::string &extra)
{
    // Built as text and not as Json, because a Json object could not hold the same member twice,
    // as one case needs. `extra` goes in unchecked and must be a complete "name":value pair.
    return R"({"type":"FV","ifu":")" + std::string(TwoCompanies::ifuA)
        + R"(","operator":{"name":"Op"},"items":[{"name":"Eau","price":500,"quantity":1.0,)"
          R"("taxGroup":"A"}],"payment":[],)"
        + extra + "}";
}

// Frames an unfinished client body in chunks, with at least `total` bytes of filler, rounded up to
// whole 64 KiB chunks: 1536 KiB makes 24 of them. The JSON string is never closed.
std::string chunked(std::size_t total)
{
    std::string body = "{\"name\":\"";
    const std::string chunk(64 * 1024, 'a');
    // Chunk sizes are hexadecimal: 9 is the length of {"name":" and the 10000 below is 65536, the
    // size of `chunk`. Changing either text means changing its size too.
    std::string framed = "9\r\n" + body + "\r\n";
    for (std::size_t sent = 0; sent < total; sent += chunk.size())
        framed += "10000\r\n" + chunk + "\r\n";
    // The chunk of size zero tells the server that the body is over.
    return framed + "0\r\n\r\n";
}

TEST(HostileRequestsTest, EachIsRefusedAndTheServerStaysWellWithBoundedMemory)
{
    DataFolder data;
    TwoCompanies accounts(data);
    ServerProcess server(data);
    auto client = server.client();
    const auto token = login(client, TwoCompanies::emailA, TwoCompanies::password);
    // About 250 KB of clients, so that a multiplied answer would show.
    constexpr std::size_t clients = 400;
    for (std::size_t i = 0; i < clients; ++i)
        client.Post("/api/v1/clients", bearer(token),
                    Json{{"name", "Client " + std::to_string(i)},
                         {"address", std::string(300, 'x')},
                         {"contact", std::string(300, 'y')}}
                        .dump(),
                    "application/json");
    // Taken before the cases run, as the reference for those that answer 200.
    const auto plainList = client.Get("/api/v1/clients", bearer(token))->body;
    // 201 ranges, each asking for the whole listing. If they were all honoured, about 250 KB would
    // grow to some 50 MB.
    std::string manyRanges = "Range: bytes=0-";
    for (int i = 0; i < 200; ++i)
        manyRanges += ",0-";
    // The brackets are balanced, 2000 opened and 2000 closed, so the text is well-formed JSON and
    // only its depth and its unknown name are unusual.
    std::string deep;
    for (int i = 0; i < 2000; ++i)
        deep += "[";
    deep += std::string(2000, ']');
    // A header of exactly `bytes`, from the request line to the empty line that ends it.
    const auto headerOf = [&](std::size_t bytes) {
        // The filler line adds 12 characters of its own, "X-Filler: " and CRLF, so the padding is
        // `bytes` less the plain request less 12. `bytes` must exceed that overhead, because the
        // unsigned subtraction would wrap around.
        const auto plain = request("GET", "/api/v1/clients", token);
        const std::string filler = "X-Filler: \r\n";
        return request("GET", "/api/v1/clients", token,
                       "X-Filler: " + std::string(bytes - plain.size() - filler.size(), 'f')
                           + "\r\n");
    };

    struct Case
    {
        const char *what;
        std::string bytes;
        int status;
        // Empty by default, so that most rows can leave it out; the check is then skipped.
        std::string header = {}; // a header line the answer must carry
    };
    // Where a length is announced but no body follows, the answer has to come from the header
    // alone. The last two rows mark the limit from both sides: 16384 bytes pass, 16385 get 431.
    // Each row that expects 200 must ask for the client listing, as the loop compares its body
    // with that.
    const Case cases[] = {
        {"a chunked body over 1 MiB",
         request("POST", "/api/v1/clients", token, "Transfer-Encoding: chunked\r\n")
             + chunked(1536 * 1024),
         413},
        {"a negative length", request("POST", "/api/v1/clients", token, "Content-Length: -5\r\n"),
         400},
        {"a huge length without a body",
         request("POST", "/api/v1/clients", token, "Content-Length: 99999999999\r\n"), 413},
        {"an oversized length that expects 100 Continue",
         request("POST", "/api/v1/clients", token,
                 "Expect: 100-continue\r\nContent-Length: 2000000\r\n"),
         413},
        {"many ranges of a listing", request("GET", "/api/v1/clients", token, manyRanges + "\r\n"),
         200},
        {"an envelope member nested 2000 deep",
         request("POST", "/api/v1/invoices", token, "Idempotency-Key: deep\r\n",
                 saleWith("\"note\":" + deep)),
         422},
        {"an unknown envelope member",
         request("POST", "/api/v1/invoices", token, "Idempotency-Key: unknown\r\n",
                 saleWith(R"("discount":{"rate":1})")),
         422},
        {"an unknown buyer member",
         request("POST", "/api/v1/invoices", token, "Idempotency-Key: article\r\n",
                 saleWith(R"("client":{"name":"B","vip":true})")),
         422},
        {"an unknown method", request("FOO", "/api/v1/clients", token), 405, "Allow: GET, POST"},
        {"TRACE", request("TRACE", "/api/v1/clients", token), 405, "Allow: GET, POST"},
        {"a lower-case method", request("get", "/api/v1/clients", token), 405, "Allow: GET, POST"},
        {"a client name of Unicode spaces only",
         request("POST", "/api/v1/clients", token, {}, R"({"name":"\u00a0\u200b\u3000"})"), 422},
        {"a line break in the path",
         request("GET", "/api/v1/x%0a2026-01-01T00:00:00Z%20GET%20/forged%20200", token), 404},
        {"an encoded slash that would name a client",
         request("DELETE", "/api/v1/clients%2f1", token), 404},
        {"encoded slashes that would name a confirmation",
         request("POST", "/api/v1/invoices%2F1%2Fconfirm", token, {}, R"({"total":1})"), 404},
        {"two Host headers", request("GET", "/api/v1/clients", token, "Host: elsewhere\r\n"), 400},
        {"no Host header",
         "GET /api/v1/clients HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\n\r\n", 400},
        {"two Authorization headers",
         request("GET", "/api/v1/clients", token, "Authorization: Bearer " + token + "\r\n"), 400},
        {"two Idempotency-Key headers",
         request("POST", "/api/v1/invoices", token, "Idempotency-Key: a\r\nIdempotency-Key: b\r\n",
                 saleWith(R"("aib":"A")")),
         400},
        {"a body framed by another transfer coding",
         request("POST", "/api/v1/clients", token, "Transfer-Encoding: gzip\r\n")
             + R"({"name":"Gzip"})",
         501},
        {"a body framed by two transfer codings",
         request("POST", "/api/v1/clients", token, "Transfer-Encoding: gzip, chunked\r\n")
             + "0\r\n\r\n",
         501},
        {"a member given twice",
         request("POST", "/api/v1/invoices", token, "Idempotency-Key: twice\r\n",
                 saleWith(R"("type":"EV")")),
         400},
        {"a listing of an unknown status", request("GET", "/api/v1/invoices?status=paid", token),
         400},
        {"a header of 16 KiB", headerOf(16 * 1024), 200},
        {"a header of 16 KiB and one byte", headerOf(16 * 1024 + 1), 431},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new connection for each case, so bytes left unread by one refusal cannot be taken for
        // the start of the next request.
        RawConnection connection(server.port());
        connection.send(c.bytes);
        const auto answer = connection.answer();
        ASSERT_EQ(statusOf(answer), c.status) << answer.substr(0, 300);
        // Searched with CRLF on both sides, so the whole line must match: "Allow: GET, POST, PUT"
        // would not do.
        if (!c.header.empty()) {
            EXPECT_NE(answer.find("\r\n" + c.header + "\r\n"), std::string::npos) << answer;
        }
        const auto json = bodyOf(answer);
        // Compared as JSON with the plain listing, which shows that the many ranges neither cut
        // nor repeated it.
        if (c.status == 200) {
            EXPECT_EQ(json, Json::parse(plainList));
        } else {
            // Some refusals give the error as text; those of an invoice envelope give an object
            // with a message and details.
            EXPECT_TRUE(json["error"].is_string() || json["error"].is_object()) << answer;
        }
    }

    // Nothing refused was stored; the log has one line per request, the forged one escaped.
    const auto invoices = body(client.Get("/api/v1/invoices", bearer(token)));
    EXPECT_EQ(invoices["pagination"]["total"], 0);
    EXPECT_EQ(body(client.Get("/api/v1/clients", bearer(token)))["data"].size(), clients);
    // Decoded, the %0a in that path would start a new log line that looks like a request of its
    // own. The next check finds it still encoded, as %0A.
    EXPECT_EQ(server.log().find("\n2026-01-01T00:00:00Z GET /forged"), std::string::npos);
    EXPECT_NE(server.log().find("/api/v1/x%0A2026"), std::string::npos);
    // The bound is 200 MiB, written in kilobytes like the value read.
    EXPECT_LT(residentKilobytes(server.pid()), 200 * 1024);
}

TEST(HostileRequestsTest, SlowAndIdleConnectionsDoNotKeepOthersOut)
{
    DataFolder data;
    TwoCompanies accounts(data);
    ServerProcess server(data);
    // Holds the connections open until the test ends; a RawConnection local to the loop would be
    // destroyed at once and put no load on the server.
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 300; ++i)
        idle.push_back(std::make_unique<RawConnection>(server.port()));
    // These announce 100 body bytes and send four, so the server is left waiting for the other 96.
    for (int i = 0; i < 66; ++i) {
        idle.push_back(std::make_unique<RawConnection>(server.port()));
        idle.back()->send(
            "POST /api/v1/login HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"em");
    }
    auto client = server.client();
    // The login has to succeed while all 366 connections are still held.
    EXPECT_NO_THROW(login(client, TwoCompanies::emailA, TwoCompanies::password));

    // A header trickled a line at a time is dropped, long before it would end.
    RawConnection trickle(server.port());
    // The empty line that would complete the header is never sent.
    trickle.send("GET /api/v1/clients HTTP/1.1\r\n");
    bool dropped = false;
    // Waits up to a second between lines, so about a minute at most. Either sign will do: the
    // connection is seen closed, or the next send fails.
    for (int line = 0; line < 60 && !dropped; ++line) {
        dropped = trickle.closedBy(std::chrono::seconds(1))
            || !trickle.send("X-Line-" + std::to_string(line) + ": 1\r\n");
    }
    EXPECT_TRUE(dropped);
}

TEST(HostileRequestsTest, ClientsThatDoNotReadLargePagesCannotFillTheMemory)
{
    DataFolder data;
    TwoCompanies accounts(data);
    // A page of a hundred of the largest invoices is over 5 MB.
    seedInvoices(data, TwoCompanies::ifuA, std::vector<std::string>(100, "confirmed"),
                 longestSale(TwoCompanies::ifuA));
    ServerProcess server(data);
    auto client = server.client();
    const auto token = login(client, TwoCompanies::emailA, TwoCompanies::password);
    // Guards the sense of the memory check: 60 pages of over 5 MB are more than 300 MB, so holding
    // them all at once would exceed the 250 MiB allowed below.
    ASSERT_GT(client.Get("/api/v1/invoices?perPage=100", bearer(token))->body.size(), 5'000'000u);

    constexpr int readers = 60;
    // Keeps the connections open and unread while the log and the memory are looked at.
    std::vector<std::unique_ptr<RawConnection>> stalled;
    for (int i = 0; i < readers; ++i) {
        stalled.push_back(std::make_unique<RawConnection>(server.port(), 4096));
        stalled.back()->send(request("GET", "/api/v1/invoices?perPage=100", token));
    }
    // Wait, with a bound, until every one of them has been answered (or refused for now).
    const auto answered = [&] {
        // Counts log lines by the path with a space right after it, so the query must not be in
        // the log. 61 are needed: one for each of the 60 readers and one for the page fetched
        // above to check its size.
        const auto log = server.log();
        int lines = 0;
        for (auto at = log.find(" GET /api/v1/invoices "); at != std::string::npos;
             at = log.find(" GET /api/v1/invoices ", at + 1))
            ++lines;
        return lines >= readers + 1;
    };
    ASSERT_TRUE(waitUntil(answered, std::chrono::seconds(60)));
    EXPECT_LT(residentKilobytes(server.pid()), 250 * 1024);
    // The others are still served meanwhile.
    EXPECT_EQ(client.Get("/api/v1/clients", bearer(token))->status, 200);
    // A client that takes a page at a few KB/s is cut off once the answer's 30 s are over,
    // long before it could have read it. Which of them were served, and which refused for now,
    // depends on the order in which the server took them.
    const auto served = std::find_if(stalled.begin(), stalled.end(), [](const auto &connection) {
        return connection->peek(12) == "HTTP/1.1 200";
    });
    ASSERT_NE(served, stalled.end());
    bool ended = false;
    const auto taken = (*served)->readSlowly(std::chrono::seconds(60), ended);
    EXPECT_TRUE(ended);
    // Less than 1 MB of a page of over 5 MB shows that the answer was cut off, not that it ended
    // because it was complete.
    EXPECT_LT(taken.size(), 1'000'000u);
}

TEST(HostileRequestsTest, IdsOfDeletedClientsAreNeverGivenAgain)
{
    DataFolder data;
    TwoCompanies accounts(data);
    ServerProcess server(data);
    auto client = server.client();
    const auto token = login(client, TwoCompanies::emailA, TwoCompanies::password);
    const auto add = [&](const char *name) {
        return body(client.Post("/api/v1/clients", bearer(token), Json{{"name", name}}.dump(),
                                "application/json"))["id"];
    };
    // "A" stays throughout, so the table is not empty when "B" is deleted.
    add("A");
    // "B" is the newest client when it is deleted, the case where taking the highest id left plus
    // one would go wrong: with ids 1 and 2, deleting 2 would give "C" the 2 again.
    const auto b = add("B");
    const std::string stale = "/api/v1/clients/" + b.dump();
    ASSERT_EQ(client.Delete(stale, bearer(token))->status, 204);
    const auto c = add("C");
    EXPECT_NE(c, b);
    // A stale edit or delete from another window finds nothing.
    EXPECT_EQ(client.Put(stale, bearer(token), R"({"name":"B2"})", "application/json")->status,
              404);
    EXPECT_EQ(client.Delete(stale, bearer(token))->status, 404);
    // "A" and "C" are left, so the stale delete did not hit "C".
    EXPECT_EQ(body(client.Get("/api/v1/clients", bearer(token)))["data"].size(), 2u);
}

} // namespace
