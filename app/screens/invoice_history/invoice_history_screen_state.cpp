/*
 * Fetches the invoice history page by page and keeps each record twice at the same index, packed
 * and as a ready card. A change of status, search or period goes through restart(), which empties
 * both lists before loadInvoices() asks for page 1. The answer passes to applyPage(), and
 * changed() tells the views. Loads share a generation counter that decides whose answer still
 * counts, and a coroutine that goes on using members after a wait first checks stillOpen().
 */
#include "screens/invoice_history/invoice_history_screen_state.h"

#include "api/failures.h"
#include "ui/screen.h"

#include <limits>
#include <variant>

namespace {

// What the local server's invoice records say, in their order, for the packer to start from:
// their members, the usual values and the authority's figures.
std::string invoiceRecordDictionary()
{
    return R"({"id":,"type":"FV","status":"confirmed","createdAt":"20","confirmedAt":"20",)"
           R"("companyName":"","ifu":"","dgiUid":"","estimatedTotal":,"dgiTotal":,)"
           R"("reconciliation":{"estimatedTotal":,"dgiTotal":,"mismatches":[]},)"
           R"("request":{"type":"FV","ifu":"","reference":"","operator":{"name":""},)"
           R"("items":[{"name":"","code":"","price":,"quantity":,"taxGroup":"B",)"
           R"("taxSpecific":0}],"payment":[{"name":"ESPECES","amount":}],)"
           R"("client":{"name":"","ifu":"","contact":"","address":""},"aib":""},)"
           R"("dgiResponses":{"submission":{"uid":"","taa":0,"tab":0,"tac":0,"tad":0,"tae":0,)"
           R"("taf":0,"hab":0,"vab":0,"had":0,"vad":0,"ts":0,"aib":0,"total":},)"
           R"("confirmation":{"codeMECeFDGI":"","counters":"","nim":"","dateTime":"",)"
           R"("qrCode":"F;"}}})";
}

// A refusal by the server comes back as an ordinary answer with another status, not as an
// exception, so callers test this besides catching.
bool succeeded(const Json &result)
{
    return jsonString(result, "status") == QStringLiteral("success");
}

// What a JSON value is, in words, for a message about a value of the wrong type.
QString kindOf(const Json &value)
{
    // paginationInteger() asks only about values that are not integers: 2.0, for example, is
    // reported as "un réel".
    switch (value.type()) {
    case Json::value_t::null: return QStringLiteral("rien");
    case Json::value_t::string: return QStringLiteral("un texte");
    case Json::value_t::boolean: return QStringLiteral("un booléen");
    case Json::value_t::number_float: return QStringLiteral("un réel");
    case Json::value_t::object: return QStringLiteral("un objet");
    case Json::value_t::array: return QStringLiteral("une liste");
    default: return QStringLiteral("un entier");
    }
}

// The integer member `key` of the pagination, or the text that says why it is not one.
std::variant<int, QString> paginationInteger(const Json &pagination, const char *key)
{
    const Json &member = jsonMember(pagination, key);
    const QString name = QString::fromLatin1(key);
    if (!member.is_number_integer())
        return QStringLiteral("« %1 » de la pagination doit être un entier, pas %2.")
            .arg(name, kindOf(member));
    // The JSON library counts signed and unsigned values alike as integers. An unsigned one is
    // compared as such, since a huge value read as qint64 could turn negative. 2147483647 passes;
    // 2147483648 and -1 are refused.
    const bool inRange = member.is_number_unsigned()
        ? member.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<int>::max())
        : member.get<qint64>() >= 0 && member.get<qint64>() <= std::numeric_limits<int>::max();
    if (!inRange)
        return QStringLiteral("« %1 » de la pagination est hors limites (%2).")
            .arg(name, jsonText(member));
    return int(member.get<qint64>());
}

} // namespace

InvoiceHistoryScreenState::InvoiceHistoryScreenState(Screen *screen, const QString &apiBaseUrl,
                                                     const QString &token,
                                                     std::optional<ServerFeatures> features)
    : QObject(screen), m_screen(screen), m_service(apiBaseUrl, token),
      m_packer(invoiceRecordDictionary()), m_features(features.value_or(ServerFeatures())),
      m_askFeatures(!features), m_export(new InvoiceExport(this))
{}

void InvoiceHistoryScreenState::close() { m_service.close(); }

bool InvoiceHistoryScreenState::stillOpen(const QPointer<InvoiceHistoryScreenState> &self)
{
    // The pointer is tested first because m_screen can only be read from a state that still
    // exists.
    return self && stillShown(self->m_screen);
}

Json InvoiceHistoryScreenState::invoice(int index) const
{
    // The sign is checked before the cast, which would turn -1 into a huge index. With 20 records
    // loaded, index 20 gives an empty object.
    if (index < 0 || size_t(index) >= m_invoices.size())
        return Json::object();
    // Packed here from a parsed value: it always reads back.
    return m_packer.unpack(m_invoices[size_t(index)]);
}

QCoro::Task<> InvoiceHistoryScreenState::loadInvoices(bool reset)
{
    // m_loading starts out true, so no next page can be asked for before the first load has ended.
    if (m_loadingMore || (m_loading && !reset))
        co_return;
    // m_page moves only when an answer is applied: if page 3 fails, m_page stays 2 and the next
    // call asks for page 3 again.
    const int pageToFetch = reset ? 1 : m_page + 1;
    // If loads 4 and 5 cross, answer 4 finds the counter at 5 and is dropped, whichever arrives
    // first.
    const int generation = ++m_loadGeneration;
    if (reset) {
        m_loading = true;
        m_errorMessage.reset();
    } else {
        m_loadingMore = true;
    }
    emit changed();

    const QPointer<InvoiceHistoryScreenState> self(this);
    Json result;
    std::optional<QString> failure;
    try {
        // Named: GCC 12 may destroy temporaries of a co_await expression twice.
        QCoro::Task<Json> listing = m_service.listInvoices(pageToFetch, filter());
        result = co_await std::move(listing);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    // stillOpen() must come first, as m_loadGeneration belongs to a state that may be gone. An
    // outdated load also leaves the flags alone: they now describe the load that replaced it.
    if (!stillOpen(self) || generation != m_loadGeneration)
        co_return;

    if (!failure && succeeded(result)) {
        failure = applyPage(std::move(result), reset);
    } else if (!failure) {
        const QString message = jsonMemberText(result, "message");
        m_errorMessage =
            message.isEmpty() ? QStringLiteral("Impossible de charger les factures.") : message;
    }
    // Tested again because applyPage() may have just reported a failure. A refusal keeps the
    // server's own message, without this prefix.
    if (failure)
        m_errorMessage = QStringLiteral("Erreur lors du chargement des factures : ") + *failure;
    m_loading = false;
    m_loadingMore = false;
    emit changed();
}

std::optional<QString> InvoiceHistoryScreenState::applyPage(Json result, bool reset)
{
    const Json &pagination = jsonMember(result, "pagination");
    int values[3] = {};
    const char *const keys[] = {"page", "totalPages", "total"};
    for (int i = 0; i < 3; ++i) {
        std::variant<int, QString> read = paginationInteger(pagination, keys[i]);
        if (auto *why = std::get_if<QString>(&read))
            return *why;
        values[i] = std::get<int>(read);
    }

    // A plain reload keeps the old records until this point, so a failed one loses nothing. The
    // new revision lets InvoiceListModel::sync() notice 20 records replaced by 20 others.
    if (reset) {
        m_invoices.clear();
        m_cards.clear();
        ++m_invoicesRevision;
    }
    const Json &invoices = jsonMember(result, "invoices");
    // Without an array no record is added, but the paging below is still applied.
    if (invoices.is_array()) {
        for (const Json &invoice : invoices) {
            m_invoices.push_back(m_packer.pack(invoice));
            m_cards.push_back(invoiceCard(invoice));
        }
    }
    m_page = values[0];
    m_totalPages = values[1];
    m_total = values[2];
    m_errorMessage.reset();
    return std::nullopt;
}

std::optional<int> InvoiceHistoryScreenState::replaceInvoice(const Json &record)
{
    if (jsonMember(record, "id").is_null())
        return std::nullopt;
    const InvoiceCard card = invoiceCard(record);
    for (size_t i = 0; i < m_cards.size(); ++i) {
        // Only the first card with this identifier is replaced. The revision stays as it is, so
        // sync() sees no difference; the returned place is the row that
        // InvoiceListModel::updateCard() takes.
        if (m_cards[i].identifier != card.identifier)
            continue;
        m_invoices[i] = m_packer.pack(record);
        m_cards[i] = card;
        emit changed();
        return int(i);
    }
    return std::nullopt;
}

InvoiceFilter InvoiceHistoryScreenState::filter() const
{
    InvoiceFilter filter{m_selectedStatus, {}, {}, {}};
    // The features are consulted at each call, so a search or period the server does not offer is
    // kept here but never sent.
    if (m_features.search)
        filter.search = m_search;
    if (m_features.period && m_period) {
        filter.from = m_period->from;
        filter.to = m_period->to;
    }
    return filter;
}

QCoro::Task<> InvoiceHistoryScreenState::start()
{
    const QPointer<InvoiceHistoryScreenState> self(this);
    QCoro::Task<> loading = loadInvoices(true);
    co_await std::move(loading);
    if (!stillOpen(self) || !m_askFeatures)
        co_return;
    // Cleared before the request, so that a failure or another start() does not ask again.
    m_askFeatures = false;
    Json info;
    try {
        QCoro::Task<Json> asking = m_service.serverInfo();
        info = co_await std::move(asking);
    } catch (const std::exception &) {
        // A server that cannot say what it offers is used as one that offers nothing more.
        co_return;
    }
    if (!stillOpen(self) || !succeeded(info))
        co_return;
    m_features = ServerFeatures::of(info);
    if (m_features.any())
        emit changed();
}

QCoro::Task<> InvoiceHistoryScreenState::selectStatus(std::optional<QString> status)
{
    if (status == m_selectedStatus)
        co_return;
    m_selectedStatus = std::move(status);
    QCoro::Task<> loading = restart();
    co_await std::move(loading);
}

QCoro::Task<> InvoiceHistoryScreenState::searchFor(QString text)
{
    m_search = text.trimmed();
    QCoro::Task<> loading = restart();
    co_await std::move(loading);
}

QCoro::Task<> InvoiceHistoryScreenState::selectPeriod(PeriodChoice choice,
                                                      std::optional<DatePeriod> period)
{
    // Both parts count: the same choice with other dates loads again.
    if (choice == m_periodChoice && period == m_period)
        co_return;
    m_periodChoice = choice;
    m_period = period;
    QCoro::Task<> loading = restart();
    co_await std::move(loading);
}

QCoro::Task<std::optional<QString>> InvoiceHistoryScreenState::exportTo(QString path)
{
    // The filter is built at the call. m_total comes from the last page applied and is 0 while a
    // restarted list awaits its answer.
    return m_export->run(m_service, filter(), std::move(path), m_total);
}

QCoro::Task<> InvoiceHistoryScreenState::restart()
{
    m_invoices.clear();
    m_cards.clear();
    ++m_invoicesRevision;
    // With both page numbers at 0, hasMorePages() is false until page 1 arrives. No signal is
    // needed here, since loadInvoices() emits changed() before it waits.
    m_page = m_totalPages = m_total = 0;
    // With this flag still set, loadInvoices() would return at once and leave the list empty.
    if (m_loadingMore) {
        // The page of the former filter that is on its way must not join the new list.
        m_loadingMore = false;
        ++m_loadGeneration;
    }
    QCoro::Task<> loading = loadInvoices(true);
    co_await std::move(loading);
}
