// The relay's reading of the authority's answers, and what the workflow then reads of them: the
// figures of an accepted submission, compared with the server's estimate, and the texts of a
// refusal. Input: the HTTP status on the first line, then the body.
#include "authority/emcf_answer.h"
#include "authority/tax_rules.h"
#include "fuzz_support.h"
#include "invoicing/envelope_validation.h"
#include "invoicing/reconciliation.h"

namespace {

// A valid envelope with an article in each tax group and an AIB group.
const Json &sampleEnvelope()
{
    static const Json envelope = [] {
        Json items = Json::array();
        for (const char *group : {"A", "B", "C", "D", "E", "F"})
            items.push_back({{"name", "Article"},
                             {"price", 1500},
                             {"quantity", 2.5},
                             {"taxGroup", group},
                             {"taxSpecific", 100}});
        Json valid = {{"type", "FV"},
                      {"ifu", "3201234567890"},
                      {"operator", {{"name", "Opérateur"}}},
                      {"items", items},
                      {"payment", Json::array({{{"name", "ESPECES"}, {"amount", 1000}}})},
                      {"aib", "B"}};
        require(validateEnvelope(valid, "3201234567890", [](const std::string &) { return true; })
                    .empty(),
                "the sample envelope is valid");
        return valid;
    }();
    return envelope;
}

bool hasText(const Json &object, const char *key)
{
    return object.contains(key) && object[key].is_string() && !object[key].empty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto [statusLine, body] = firstLine(inputText(data, size));
    const int status = leadingNumber(statusLine);
    const AuthorityAnswer answer = readEmcfAnswer(status, std::string(body));
    const bool success = status >= 200 && status < 300;

    if (!success) {
        require(answer.outcome == Outcome::refused || answer.outcome == Outcome::invalidResponse,
                "an error status is a refusal or leaves the outcome unknown");
        require(answer.outcome != Outcome::refused || (status >= 400 && status < 500),
                "only a client error status is a refusal");
        if (answer.outcome == Outcome::refused)
            require(answer.body.value("errorCode", Json()).is_string()
                        && answer.body.value("errorDesc", Json()).is_string(),
                    "a refusal's code and description are texts");
        return 0;
    }
    require(answer.outcome == Outcome::accepted || answer.outcome == Outcome::invalidResponse,
            "a success status is an answer or an unreadable one");
    require(answer.body.is_object(), "an answer is an object");
    if (answer.outcome != Outcome::accepted || !hasText(answer.body, "uid")
        || !answer.body.contains("total") || !answer.body["total"].is_number_integer())
        return 0;

    // What the workflow does with the figures of an accepted submission.
    const Json &envelope = sampleEnvelope();
    const std::int64_t estimate = estimateTotal(envelope);
    const Json reconciliation = reconcile(envelope, estimate, answer.body);
    require(reconciliation["mismatches"].is_array(), "a reconciliation lists its mismatches");
    require(reconciliation["mismatches"].empty() == (reconciliation["dgiTotal"] == estimate),
            "mismatches are listed exactly when the totals differ");
    return 0;
}
