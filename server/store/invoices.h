#pragma once

#include "core/json.h"
#include "store/invoice_filter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Connection;

// One stored invoice. `request` is the envelope the client sent; `dgiResponses` holds the
// authority's answers ("submission", "confirmation", ...); `reconciliation` is null until the
// authority's total is known.
struct Invoice
{
    std::int64_t id = 0;
    std::int64_t companyId = 0;
    std::string type;
    std::string status;
    std::string createdAt;
    std::optional<std::string> confirmedAt;
    std::string companyName;
    std::string ifu;
    std::optional<std::string> dgiUid;
    std::int64_t estimatedTotal = 0;
    std::optional<std::int64_t> dgiTotal;
    Json reconciliation;
    Json request = Json::object();
    Json dgiResponses = Json::object();
    std::string idempotencyKey;
    std::string requestDigest;
};

struct InvoicePage
{
    std::vector<std::string> records;
    std::int64_t total = 0;
};

// The invoices of each company. Every read takes the company, so that one company never sees
// another's invoices.
class InvoiceRepository
{
public:
    explicit InvoiceRepository(Connection &connection) : m_db(connection) {}

    // Stores a new invoice and sets its id.
    void add(Invoice &invoice);
    // Writes back what changes in an invoice's life: status, confirmation time, the authority's
    // identifiers, totals and answers.
    void save(const Invoice &invoice);

    std::optional<Invoice> find(std::int64_t companyId, std::int64_t id);
    std::optional<Invoice> findByIdempotencyKey(std::int64_t companyId, const std::string &key);

    // A page of the company's invoices that the filter picks, newest first, each as its
    // record's JSON text (see recordJson), with how many the filter picks in all. Call it
    // inside a ReadTransaction, so that both describe one moment.
    InvoicePage page(std::int64_t companyId, const InvoiceFilter &filter, std::int64_t limit,
                     std::int64_t offset);
    // An invoice in the shape the client reads, as JSON text: "id", "type", "status",
    // "createdAt", "confirmedAt", "companyName", "ifu", "dgiUid", "estimatedTotal", "dgiTotal",
    // "reconciliation", "request", "dgiResponses"; values not known yet are null. A sale (FV,
    // EV) adds "creditedTotal", the sum of its confirmed credit notes.
    std::optional<std::string> recordJson(std::int64_t companyId, std::int64_t id);
    // Writes the search text of every invoice again (after a change of its rule).
    void foldSearchTexts();
    // Invoices of every company in the given status (for the background settlement).
    std::vector<Invoice> withStatus(const std::string &status);
    // True when the company has a confirmed invoice with this MECeF/DGI code.
    bool hasConfirmedCode(std::int64_t companyId, const std::string &code);
    // The company's confirmed invoice with this MECeF/DGI code.
    std::optional<Invoice> findConfirmedByCode(std::int64_t companyId, const std::string &code);
    // The amount that the company's credit notes naming this code hold: those confirmed,
    // awaiting confirmation, being submitted or confirmed, or uncertain. Cancelled, refused and
    // failed ones hold nothing.
    std::int64_t creditHeld(std::int64_t companyId, const std::string &code);

private:
    // The page and the total of a listing filtered by status alone (or not at all).
    void statusPage(std::int64_t companyId, const std::optional<std::string> &status,
                    std::int64_t limit, std::int64_t offset, InvoicePage &page);
    void postgresStatusPage(std::int64_t companyId, const std::optional<std::string> &status,
                            std::int64_t limit, std::int64_t offset, InvoicePage &page);
    // The records of these ids, in descending order, of those that exist.
    std::vector<std::string> records(std::int64_t companyId, const std::vector<std::int64_t> &ids);

    Connection &m_db;
};
