#pragma once

#include "core/json.h"
#include "store/invoices.h"
#include "store/sessions.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class Database;
class Authority;
class AuthorityDirectory;

struct WorkflowAnswer
{
    int status = 200;
    Json body;
};

// The life of an invoice with the authority: provisional submission (idempotent per key),
// confirmation at the authority's total, cancellation, and the settlement of the answers that
// never came. Each step is stored before and after the authority is called, so that a crash
// leaves a status that says what is known ("submitting", "confirming",
// "cancellation_uncertain").
class InvoiceWorkflow
{
public:
    InvoiceWorkflow(Database &database, const AuthorityDirectory &authorities)
        : m_database(database), m_authorities(authorities)
    {}

    WorkflowAnswer submit(const Session &session, const std::string &idempotencyKey,
                          const Json &envelope);
    WorkflowAnswer confirm(const Session &session, std::int64_t invoiceId, const Json &body);
    WorkflowAnswer cancel(const Session &session, std::int64_t invoiceId);

    // A submission that a crash interrupted got no answer, and its request, if it reached the
    // authority, expires there unconfirmed, so it is marked "submission_uncertain". Those that
    // a process (this one or another on the same database) is still submitting are left alone.
    int abandonInterruptedSubmissions();

    // Asks the authority again about every invoice whose confirmation or cancellation is
    // uncertain, and stores what it says, until `stopRequested` says to stop. Gives the number
    // of invoices settled.
    int settleUncertain(const std::function<bool()> &stopRequested = {});

private:
    // The company's authority; nothing when its access is not configured.
    std::shared_ptr<Authority> authorityOf(std::int64_t companyId);
    WorkflowAnswer confirmLocked(Invoice &invoice);
    WorkflowAnswer cancelLocked(Invoice &invoice);
    void save(const Invoice &invoice);
    // Stores what the authority answered and answers with the stored record; a failure to
    // store it is logged, not thrown, and answered with the record as held in memory, since the
    // authority has acted and the caller must hear so.
    WorkflowAnswer outcomeAnswer(int status, const Invoice &invoice,
                                 const std::optional<std::string> &error);
    WorkflowAnswer recordAnswer(int status, const Invoice &invoice,
                                const std::optional<std::string> &error = std::nullopt);
    WorkflowAnswer submissionAnswer(const Invoice &invoice);

    Database &m_database;
    const AuthorityDirectory &m_authorities;
};
