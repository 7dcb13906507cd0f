// The result maps that the server operations build from any answer. Input: the operation (its
// index in `operations`) and the status code on the first line ("4 202"), then the
// Content-Type line and the body (see client_answer.h).
#include "api/failures.h"
#include "api/period_summary_reader.h"
#include "api/result_maps.h"
#include "client_answer.h"
#include "fuzz_support.h"

#include <algorithm>
#include <array>

namespace {

// Runs one result builder on an answer made from the input and checks the map it returns. The
// first character picks a row of `operations`, and the row's statuses decide which checks apply.
// An accepted answer gives a map of that operation's shape or throws FormatFailure; a refused one
// must give exactly the common error map. The row index is also the case number in checkShape, so
// table and switch must change together.
struct Operation
{
    Json (*result)(const HttpResponse &);
    // An operation with a single accepted status repeats it to fill the pair.
    std::array<int, 2> accepted; // the statuses the operation takes as an answer
};

// Inputs choose a row by position, so reordering the rows changes what a saved input exercises.
const std::array<Operation, 9> operations = {{
    {invoiceListResult, {200, 200}},
    {clientListResult, {200, 200}},
    {savedClientResult, {200, 201}},
    {deletedClientResult, {204, 204}},
    {submissionResult, {200, 202}},
    {confirmationResult, {200, 200}},
    {cancellationResult, {200, 200}},
    {serverInfoResult, {200, 404}},
    {periodSummaryResult, {200, 200}},
}};

// An empty array passes.
bool onlyObjects(const Json &list)
{
    return list.is_array() && std::all_of(list.begin(), list.end(), [](const Json &member) {
               return member.is_object();
           });
}

// What each operation promises of its result, beyond "status" (a copy: reading a member that
// is missing adds it).
void checkShape(std::size_t operation, Json result)
{
    // Rows 4 to 6 (submission, confirmation, cancellation) are exempt: their status is not fixed
    // here, and the switch checks their message instead.
    require((operation >= 4 && operation < 7) || result["status"] == "success",
            "a list, directory or report operation that got its answer succeeds");
    switch (operation) {
    case 0:
        require(onlyObjects(result["invoices"]) && result["pagination"].is_object(),
                "an invoice list holds objects and its pagination");
        break;
    case 1: require(onlyObjects(result["clients"]), "a client list holds objects"); break;
    case 2: require(result["client"].is_object(), "a saved client is an object"); break;
    case 7:
        require(result["features"].is_array()
                    && std::all_of(result["features"].begin(), result["features"].end(),
                                   [](const Json &name) { return name.is_string(); }),
                "server-info lists its features as texts");
        break;
    case 8:
        // Accepted: it reads again without failing.
        readPeriodSummary(result["summary"]);
        break;
    case 4:
        // `contains` asks only for presence, so a null value passes.
        require(result.contains("dgiTotal") && result.contains("reconciliation")
                    && result["invoiceId"].is_string(),
                "a submission result has its members");
        // A submission must also have the message that the default case checks.
        [[fallthrough]];
    default:
        // A deletion reaches this case too, but owes nothing beyond its success status.
        if (operation != 3)
            require(result["message"].is_string() && result["message"] != "",
                    "a workflow result has a message");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto [head, answer] = firstLine(inputText(data, size));
    if (head.empty())
        return 0;
    // A character below '0' gives a negative difference, which wraps to a large unsigned value;
    // the remainder keeps the index in range. '4' gives 4, '9' gives 0.
    const std::size_t operation = std::size_t(head[0] - '0') % operations.size();
    // substr throws when it starts past the end, hence the minimum: "4 202" gives 202, a lone "4"
    // gives 0.
    const int status = leadingNumber(head.substr(std::min<std::size_t>(2, head.size())));
    const HttpResponse response = serverAnswer(status, answer);
    const Operation &op = operations[operation];
    const bool accepted =
        std::find(op.accepted.begin(), op.accepted.end(), status) != op.accepted.end();

    Json result;
    try {
        result = op.result(response);
    } catch (const FormatFailure &failure) {
        // Refused answers must not throw; any other exception type escapes and ends the run.
        require(accepted, "only an accepted answer can be unusable");
        require(!failure.text().isEmpty(), "a format failure has a text");
        return 0;
    }
    require(result.is_object() && !result["status"].is_null(), "a result map has a status");
    if (!accepted) {
        // The whole map is compared, so an extra member fails too.
        require(result == Json{{"status", "error"}, {"message", toUtf8(errorMessage(response))}},
                "a refusal is the error status with errorMessage's text");
        return 0;
    }
    checkShape(operation, result);
    require(!formatJson(result).isEmpty(), "a result map can be shown as JSON");
    return 0;
}
