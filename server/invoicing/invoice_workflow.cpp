#include "invoicing/invoice_workflow.h"

#include "authority/authority_directory.h"
#include "core/clock.h"
#include "core/text_limits.h"
#include "invoicing/dgi_code.h"
#include "invoicing/envelope_validation.h"
#include "invoicing/reconciliation.h"
#include "security/session_token.h"
#include "store/accounts.h"
#include "store/database.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr auto invoiceNotFound = "Facture introuvable.";
constexpr auto notConfigured = "L'accès à la DGI n'est pas configuré pour cette entreprise.";

// The same JSON value gives the same digest whatever the order of its members.
std::string envelopeDigest(const Json &envelope)
{
    return sha256Hex(nlohmann::json::parse(envelope.dump()).dump());
}

// The locks that hold across every process serving the store: one submission per idempotency
// key, one step at a time per invoice, one credit note at a time per invoice credited.
std::string submissionLock(std::int64_t companyId, const std::string &idempotencyKey)
{
    return "submission " + std::to_string(companyId) + " " + idempotencyKey;
}

std::string invoiceLock(std::int64_t invoiceId) { return "invoice " + std::to_string(invoiceId); }

std::string creditLock(std::int64_t companyId, const std::string &code)
{
    return "credit " + std::to_string(companyId) + " " + code;
}

WorkflowAnswer refusal(int status, const std::string &message)
{
    return {status, Json{{"error", message}}};
}

// The record of an invoice as held in memory, in the shape the database writes it.
Json recordOf(const Invoice &invoice)
{
    const auto optional = [](const auto &value) { return value ? Json(*value) : Json(); };
    return Json{{"id", invoice.id},
                {"type", invoice.type},
                {"status", invoice.status},
                {"createdAt", invoice.createdAt},
                {"confirmedAt", optional(invoice.confirmedAt)},
                {"companyName", invoice.companyName},
                {"ifu", invoice.ifu},
                {"dgiUid", optional(invoice.dgiUid)},
                {"estimatedTotal", invoice.estimatedTotal},
                {"dgiTotal", optional(invoice.dgiTotal)},
                {"reconciliation", invoice.reconciliation},
                {"request", invoice.request},
                {"dgiResponses", invoice.dgiResponses}};
}

// The answer with a record, and the French "error" first when there is one.
WorkflowAnswer answerOf(int status, Json record, const std::optional<std::string> &error)
{
    if (!error)
        return {status, std::move(record)};
    Json withError = {{"error", *error}};
    withError.update(record);
    return {status, std::move(withError)};
}

WorkflowAnswer invalidEnvelope(const std::vector<std::string> &problems)
{
    return {422, Json{{"error", {{"message", "Facture invalide."}, {"details", problems}}}}};
}

// 4000000 as "4 000 000".
std::string groupedDigits(std::int64_t amount)
{
    const std::string digits = std::to_string(amount < 0 ? -amount : amount);
    std::string grouped = amount < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ' ';
        grouped += digits[i];
    }
    return grouped;
}

// Why a credit note for an invoice confirmed through this server cannot be issued: it must be
// of the matching type (FA for FV, EA for EV), and together with the other credit notes that
// hold part of the invoice it must not exceed the invoice's total. Nothing for any other
// invoice.
std::optional<std::string> creditProblem(InvoiceRepository &invoices, const Invoice &note)
{
    if (note.type != "FA" && note.type != "EA")
        return std::nullopt;
    const auto reference = note.request.value("reference", std::string());
    const auto original = invoices.findConfirmedByCode(note.companyId, reference);
    if (!original)
        return std::nullopt;
    const std::string corrected = note.type == "FA" ? "FV" : "EV";
    if (original->type != corrected)
        return "La facture d'origine est de type " + original->type + " : un avoir " + note.type
            + " ne corrige qu'une facture " + corrected + ".";
    const auto remaining =
        original->dgiTotal.value_or(0) - invoices.creditHeld(note.companyId, reference);
    if (note.estimatedTotal > remaining)
        return "Il reste " + groupedDigits(std::max<std::int64_t>(remaining, 0))
            + " FCFA à créditer sur cette facture.";
    return std::nullopt;
}

std::string authorityRefusalText(const std::string &what, const Json &refusal)
{
    std::string text = what + " : " + refusal.value("errorDesc", std::string("motif non précisé"));
    const auto code = refusal.value("errorCode", std::string());
    if (!code.empty())
        text += " (code DGI : " + code + ")";
    return text;
}

} // namespace

// The stored record, with the French "error" that the client shows when the status is a
// refusal.
WorkflowAnswer InvoiceWorkflow::recordAnswer(int status, const Invoice &invoice,
                                             const std::optional<std::string> &error)
{
    Json body;
    try {
        auto connection = m_database.connection();
        body =
            Json::parse(*InvoiceRepository(*connection).recordJson(invoice.companyId, invoice.id));
    } catch (const std::exception &failure) {
        // What was done is answered even when the stored record cannot be read back.
        std::fprintf(stderr, "%s invoice %lld: record not read back: %s\n", nowIsoUtc().c_str(),
                     static_cast<long long>(invoice.id), failure.what());
        body = recordOf(invoice);
    }
    return answerOf(status, std::move(body), error);
}

// The answer to a submission, first or replayed, from the invoice as stored.
WorkflowAnswer InvoiceWorkflow::submissionAnswer(const Invoice &invoice)
{
    if (invoice.status == "rejected")
        return recordAnswer(
            422, invoice,
            authorityRefusalText("La DGI a refusé la facture",
                                 invoice.dgiResponses.value("submission", Json::object())));
    if (invoice.status == "request_failed")
        return recordAnswer(502, invoice,
                            "La DGI n'a pas pu être jointe : la facture n'a pas été transmise.");
    if (invoice.status == "submission_uncertain")
        return recordAnswer(504, invoice,
                            "La DGI n'a pas répondu à temps : la facture a pu lui parvenir, mais "
                            "elle n'est pas émise et sa demande expirera sans confirmation.");
    if (invoice.status == "invalid_response")
        return recordAnswer(502, invoice,
                            "La réponse de la DGI est illisible : la facture a pu lui parvenir, "
                            "mais elle n'est pas émise et sa demande expirera sans confirmation.");
    if (invoice.status == "configuration_error")
        return recordAnswer(503, invoice, notConfigured);
    return recordAnswer(202, invoice);
}

namespace {

// What goes to the authority: the envelope's members in the e-MCF order, the reference only
// for a credit note.
Json authorityRequest(const Json &envelope)
{
    Json request = {{"ifu", envelope["ifu"]},
                    {"type", envelope["type"]},
                    {"items", envelope["items"]},
                    {"operator", envelope["operator"]},
                    {"payment", envelope["payment"]}};
    const std::string type = envelope["type"];
    if (type == "FA" || type == "EA")
        request["reference"] = envelope["reference"];
    for (const char *key : {"aib", "client"})
        if (envelope.contains(key) && !envelope[key].is_null())
            request[key] = envelope[key];
    return request;
}

bool hasText(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() && !found->get<std::string>().empty();
}

// The security elements of the authority's confirmation, as stored and printed: a code of 24
// letters and digits (the dashes the authority may add removed), a QR text, and optional
// counters, NIM and date-time, each a short line of printable characters. Nothing when the
// answer holds anything else: it cannot be printed, so it is not taken as a confirmation.
std::optional<Json> securityElements(const Json &answer)
{
    constexpr std::size_t longestQrText = 500;
    constexpr std::size_t longestElement = 64;
    const auto text = [&](const char *key) -> const std::string * {
        const auto found = answer.find(key);
        return found != answer.end() && found->is_string() ? &found->get_ref<const std::string &>()
                                                           : nullptr;
    };
    const auto *code = text("codeMECeFDGI");
    const auto *qrCode = text("qrCode");
    const auto canonical = code ? confirmationCode(*code) : std::nullopt;
    if (!canonical || !qrCode || qrCode->empty() || !isPrintableLine(*qrCode, longestQrText))
        return std::nullopt;
    Json confirmation = {{"codeMECeFDGI", *canonical}};
    for (const char *key : {"counters", "nim", "dateTime"}) {
        const auto found = answer.find(key);
        if (found == answer.end() || found->is_null()) {
            confirmation[key] = nullptr;
            continue;
        }
        if (!found->is_string() || !isPrintableLine(found->get<std::string>(), longestElement))
            return std::nullopt;
        confirmation[key] = *found;
    }
    confirmation["qrCode"] = *qrCode;
    return confirmation;
}

// Calls the authority; a failure inside the call (not an answer) counts as no answer.
AuthorityAnswer ask(const std::function<AuthorityAnswer()> &call)
{
    try {
        return call();
    } catch (const std::exception &error) {
        return {Outcome::timedOut, Json::object(), error.what()};
    }
}

void logAuthorityFailure(const char *step, std::int64_t invoiceId, const AuthorityAnswer &answer)
{
    std::fprintf(stderr, "%s invoice %lld: %s: %s\n", nowIsoUtc().c_str(),
                 static_cast<long long>(invoiceId), step, answer.detail.c_str());
}

} // namespace

WorkflowAnswer InvoiceWorkflow::outcomeAnswer(int status, const Invoice &invoice,
                                              const std::optional<std::string> &error)
{
    try {
        save(invoice);
    } catch (const std::exception &failure) {
        // The authority has acted: the answer tells it, with what the authority gave. The
        // stored status still says the outcome is unknown, and the settlement stores it once
        // it can.
        std::fprintf(stderr, "%s invoice %lld: outcome \"%s\" not stored: %s\n",
                     nowIsoUtc().c_str(), static_cast<long long>(invoice.id),
                     invoice.status.c_str(), failure.what());
        return answerOf(status, recordOf(invoice), error);
    }
    return recordAnswer(status, invoice, error);
}

void InvoiceWorkflow::save(const Invoice &invoice)
{
    auto connection = m_database.connection();
    Transaction transaction(*connection);
    InvoiceRepository(*connection).save(invoice);
    transaction.commit();
}

WorkflowAnswer InvoiceWorkflow::submit(const Session &session, const std::string &idempotencyKey,
                                       const Json &envelope)
{
    const auto digest = envelopeDigest(envelope);
    // One submission per key at a time: a concurrent repeat waits, then replays.
    const auto guard = m_database.lock(submissionLock(session.companyId, idempotencyKey));

    Invoice invoice;
    std::optional<Company> company;
    {
        auto connection = m_database.connection();
        InvoiceRepository invoices(*connection);
        if (const auto existing =
                invoices.findByIdempotencyKey(session.companyId, idempotencyKey)) {
            if (existing->requestDigest != digest)
                return refusal(409, "Cette clé d'idempotence a déjà servi pour une autre facture.");
            return submissionAnswer(*existing);
        }
        company = AccountRepository(*connection).companyById(session.companyId);
        // With the relay, a code unknown here goes to the authority as it is: the invoice it
        // names may have been issued by another program.
        const bool simulated = usesSimulator(*company);
        const auto problems =
            validateEnvelope(envelope, company->ifu, [&](const std::string &code) {
                return !simulated || invoices.hasConfirmedCode(session.companyId, code);
            });
        if (!problems.empty())
            return invalidEnvelope(problems);

        invoice.companyId = session.companyId;
        invoice.type = envelope["type"];
        invoice.status = "submitting";
        invoice.createdAt = nowIsoUtc();
        invoice.companyName = company->name;
        invoice.ifu = company->ifu;
        invoice.estimatedTotal = estimateTotal(envelope);
        invoice.request = envelope;
        // Stored, compared and sent as the authority writes codes.
        if (invoice.request.contains("reference") && invoice.request["reference"].is_string())
            invoice.request["reference"] =
                canonicalCode(invoice.request["reference"].get<std::string>());
        invoice.idempotencyKey = idempotencyKey;
        invoice.requestDigest = digest;
        // Checked and stored under one lock: of two credit notes for one invoice arriving
        // together, through this process or another, the second sees the first.
        Transaction transaction(*connection);
        if (invoice.type == "FA" || invoice.type == "EA")
            transaction.hold(
                creditLock(invoice.companyId, invoice.request.value("reference", std::string())));
        if (const auto problem = creditProblem(invoices, invoice))
            return invalidEnvelope({*problem});
        invoices.add(invoice);
        transaction.commit();
    }

    const auto authority = m_authorities.forCompany(*company);
    if (!authority) {
        invoice.status = "configuration_error";
        save(invoice);
        return submissionAnswer(invoice);
    }
    const auto answer = ask([&] { return authority->submit(authorityRequest(invoice.request)); });
    switch (answer.outcome) {
    case Outcome::accepted:
        if (!hasText(answer.body, "uid") || !answer.body.contains("total")
            || !answer.body["total"].is_number_integer()) {
            invoice.status = "invalid_response";
            invoice.dgiResponses["submission"] = answer.body;
            break;
        }
        invoice.dgiUid = answer.body["uid"].get<std::string>();
        invoice.dgiTotal = answer.body["total"].get<std::int64_t>();
        invoice.dgiResponses["submission"] = answer.body;
        invoice.reconciliation = reconcile(envelope, invoice.estimatedTotal, answer.body);
        invoice.status = *invoice.dgiTotal == invoice.estimatedTotal ? "awaiting_confirmation"
                                                                     : "total_mismatch";
        break;
    case Outcome::refused:
        invoice.status = "rejected";
        invoice.dgiResponses["submission"] = answer.body;
        break;
    case Outcome::invalidResponse:
        logAuthorityFailure("submission", invoice.id, answer);
        invoice.status = "invalid_response";
        break;
    case Outcome::unreachable:
        logAuthorityFailure("submission", invoice.id, answer);
        invoice.status = "request_failed";
        break;
    case Outcome::timedOut:
        // The request may be pending at the authority: it expires there unconfirmed, so the
        // invoice is not issued, but nobody may be told that it was not sent.
        logAuthorityFailure("submission", invoice.id, answer);
        invoice.status = "submission_uncertain";
        break;
    }
    save(invoice);
    return submissionAnswer(invoice);
}

WorkflowAnswer InvoiceWorkflow::confirm(const Session &session, std::int64_t invoiceId,
                                        const Json &body)
{
    const auto guard = m_database.lock(invoiceLock(invoiceId));
    std::optional<Invoice> invoice;
    {
        auto connection = m_database.connection();
        invoice = InvoiceRepository(*connection).find(session.companyId, invoiceId);
    }
    if (!invoice)
        return refusal(404, invoiceNotFound);
    if (invoice->status == "confirmed")
        return recordAnswer(200, *invoice);
    if (invoice->status != "awaiting_confirmation" && invoice->status != "confirming"
        && invoice->status != "confirmation_uncertain")
        return refusal(409,
                       "Seule une facture en attente de confirmation peut être confirmée "
                       "(état actuel : "
                           + invoice->status + ").");
    const auto total = body.find("total");
    if (total == body.end() || !total->is_number_integer()
        || total->get<std::int64_t>() != invoice->dgiTotal)
        return refusal(409,
                       "Le total confirmé doit être le total DGI ("
                           + std::to_string(invoice->dgiTotal.value_or(0)) + " FCFA).");
    return confirmLocked(*invoice);
}

std::shared_ptr<Authority> InvoiceWorkflow::authorityOf(std::int64_t companyId)
{
    std::optional<Company> company;
    {
        auto connection = m_database.connection();
        company = AccountRepository(*connection).companyById(companyId);
    }
    return m_authorities.forCompany(*company);
}

WorkflowAnswer InvoiceWorkflow::confirmLocked(Invoice &invoice)
{
    const auto authority = authorityOf(invoice.companyId);
    if (!authority)
        return recordAnswer(503, invoice, notConfigured);
    invoice.status = "confirming";
    save(invoice);
    const auto answer = ask([&] { return authority->confirm(*invoice.dgiUid); });
    std::optional<std::string> error;
    int status = 200;
    switch (answer.outcome) {
    case Outcome::accepted:
        if (auto confirmation = securityElements(answer.body)) {
            invoice.dgiResponses["confirmation"] = std::move(*confirmation);
            invoice.confirmedAt = nowIsoUtc();
            invoice.status = "confirmed";
            break;
        }
        // Elements that could not be printed: not a confirmation that can be stored.
        [[fallthrough]];
    case Outcome::invalidResponse:
        logAuthorityFailure("confirmation", invoice.id, answer);
        invoice.status = "confirmation_uncertain";
        status = 502;
        error = "La réponse de la DGI est illisible : la confirmation est à vérifier.";
        break;
    case Outcome::timedOut:
        logAuthorityFailure("confirmation", invoice.id, answer);
        invoice.status = "confirmation_uncertain";
        status = 504;
        error = "La DGI n'a pas répondu à temps : la confirmation est à vérifier.";
        break;
    case Outcome::refused:
        invoice.status = "confirmation_failed";
        invoice.dgiResponses["confirmationError"] = answer.body;
        status = 422;
        error = authorityRefusalText("La DGI a refusé la confirmation", answer.body);
        break;
    case Outcome::unreachable:
        logAuthorityFailure("confirmation", invoice.id, answer);
        invoice.status = "confirmation_failed";
        status = 502;
        error = "La DGI n'a pas pu être jointe : la facture n'est pas confirmée.";
        break;
    }
    return outcomeAnswer(status, invoice, error);
}

WorkflowAnswer InvoiceWorkflow::cancel(const Session &session, std::int64_t invoiceId)
{
    const auto guard = m_database.lock(invoiceLock(invoiceId));
    std::optional<Invoice> invoice;
    {
        auto connection = m_database.connection();
        invoice = InvoiceRepository(*connection).find(session.companyId, invoiceId);
    }
    if (!invoice)
        return refusal(404, invoiceNotFound);
    if (invoice->status == "cancelled")
        return recordAnswer(200, *invoice);
    if (invoice->status == "confirmed")
        return refusal(409, "Une facture confirmée ne peut pas être annulée.");
    if (invoice->status != "awaiting_confirmation" && invoice->status != "total_mismatch"
        && invoice->status != "cancellation_uncertain")
        return refusal(
            409, "Cette facture ne peut pas être annulée (état actuel : " + invoice->status + ").");
    return cancelLocked(*invoice);
}

WorkflowAnswer InvoiceWorkflow::cancelLocked(Invoice &invoice)
{
    const auto authority = authorityOf(invoice.companyId);
    if (!authority)
        return recordAnswer(503, invoice, notConfigured);
    // Until the authority answers, the cancellation is uncertain.
    invoice.status = "cancellation_uncertain";
    save(invoice);
    const auto answer = ask([&] { return authority->cancel(*invoice.dgiUid); });
    std::optional<std::string> error;
    int status = 200;
    switch (answer.outcome) {
    case Outcome::accepted:
        invoice.status = "cancelled";
        invoice.dgiResponses["cancellation"] = answer.body;
        break;
    case Outcome::invalidResponse:
        logAuthorityFailure("cancellation", invoice.id, answer);
        status = 502;
        error = "La réponse de la DGI est illisible : l'annulation est à vérifier.";
        break;
    case Outcome::timedOut:
        logAuthorityFailure("cancellation", invoice.id, answer);
        status = 504;
        error = "La DGI n'a pas répondu à temps : l'annulation est à vérifier.";
        break;
    case Outcome::refused:
        invoice.status = "cancellation_failed";
        invoice.dgiResponses["cancellationError"] = answer.body;
        status = 422;
        error = authorityRefusalText("La DGI a refusé l'annulation", answer.body);
        break;
    case Outcome::unreachable:
        logAuthorityFailure("cancellation", invoice.id, answer);
        invoice.status = "cancellation_failed";
        status = 502;
        error = "La DGI n'a pas pu être jointe : la facture n'est pas annulée.";
        break;
    }
    return outcomeAnswer(status, invoice, error);
}

int InvoiceWorkflow::abandonInterruptedSubmissions()
{
    std::vector<Invoice> submitting;
    {
        auto connection = m_database.connection();
        submitting = InvoiceRepository(*connection).withStatus("submitting");
    }
    int abandoned = 0;
    for (auto &invoice : submitting) {
        // Whoever submits it holds its key until the outcome is stored.
        const auto guard =
            m_database.tryLock(submissionLock(invoice.companyId, invoice.idempotencyKey));
        if (!guard)
            continue;
        auto connection = m_database.connection();
        Transaction transaction(*connection);
        InvoiceRepository invoices(*connection);
        auto current = invoices.find(invoice.companyId, invoice.id);
        if (!current || current->status != "submitting")
            continue;
        current->status = "submission_uncertain";
        invoices.save(*current);
        transaction.commit();
        ++abandoned;
    }
    return abandoned;
}

int InvoiceWorkflow::settleUncertain(const std::function<bool()> &stopRequested)
{
    std::vector<Invoice> pending;
    {
        auto connection = m_database.connection();
        InvoiceRepository invoices(*connection);
        for (const char *status :
             {"confirming", "confirmation_uncertain", "cancellation_uncertain"})
            for (auto &invoice : invoices.withStatus(status))
                pending.push_back(std::move(invoice));
    }
    int settled = 0;
    for (const auto &candidate : pending) {
        // Each call may wait for the authority's bound: a stop does not wait for the rest.
        if (stopRequested && stopRequested())
            break;
        // An invoice that another process (or request) is asking about is left to it.
        const auto guard = m_database.tryLock(invoiceLock(candidate.id));
        if (!guard)
            continue;
        std::optional<Invoice> invoice;
        {
            auto connection = m_database.connection();
            invoice = InvoiceRepository(*connection).find(candidate.companyId, candidate.id);
        }
        if (!invoice || invoice->status != candidate.status)
            continue; // settled meanwhile
        const auto answer = invoice->status == "cancellation_uncertain" ? cancelLocked(*invoice)
                                                                        : confirmLocked(*invoice);
        if (answer.status != 504)
            ++settled;
    }
    return settled;
}
