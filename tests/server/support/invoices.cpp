/*
 * Builds invoice requests as JSON and sends them through the caller's client, returning the raw
 * result so that a test can check refusals as well as successes. A sale goes from article()
 * through sale() to submitInvoice(), whose answer gives the id and total for confirmInvoice() or
 * the id for cancelInvoice().
 */
#include "support/invoices.h"

#include "support/texts.h"

Json article(const std::string &name, long long price, double quantity, const std::string &group)
{
    return Json{{"name", name}, {"price", price}, {"quantity", quantity}, {"taxGroup", group}};
}

Json sale(const std::string &ifu, Json items)
{
    return Json{{"type", "FV"},
                {"ifu", ifu},
                {"operator", {{"name", "Opératrice"}}},
                {"items", std::move(items)},
                {"payment", Json::array()}};
}

Json longestSale(const std::string &ifu)
{
    // 300 characters of four bytes make 1200 bytes; the text is used 44 times (two per article,
    // four around them), 52,800 bytes in all.
    const std::string longest = repeated("\U0001D11E", 300);
    Json items = Json::array();
    for (int i = 0; i < 20; ++i)
        items.push_back({{"name", longest},
                         {"price", 1},
                         {"quantity", 1.0},
                         {"taxGroup", "A"},
                         {"code", longest}});
    Json envelope = sale(ifu, items);
    envelope["operator"]["name"] = longest;
    envelope["client"] = {{"name", longest}, {"contact", longest}, {"address", longest}};
    return envelope;
}

httplib::Result submitInvoice(httplib::Client &client, const std::string &token,
                              const std::string &key, const Json &envelope)
{
    auto headers = bearer(token);
    headers.emplace("Idempotency-Key", key);
    return client.Post("/api/v1/invoices", headers, envelope.dump(), "application/json");
}

static std::string idText(const Json &id)
{
    // dump() would put quotes around a string id and spoil the path; a number such as 12 comes out
    // as plain digits.
    return id.is_string() ? id.get<std::string>() : id.dump();
}

httplib::Result confirmInvoice(httplib::Client &client, const std::string &token,
                               const Json &invoiceId, const Json &total)
{
    return client.Post("/api/v1/invoices/" + idText(invoiceId) + "/confirm", bearer(token),
                       Json{{"total", total}}.dump(), "application/json");
}

httplib::Result cancelInvoice(httplib::Client &client, const std::string &token,
                              const Json &invoiceId)
{
    return client.Post("/api/v1/invoices/" + idText(invoiceId) + "/cancel", bearer(token), "{}",
                       "application/json");
}
