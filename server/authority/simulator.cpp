/*
 * Plays the authority on top of a database ledger. Submission checks the envelope, computes the
 * figures and stores a pending request under a drawn uid; confirmation or cancellation then finds
 * that uid and moves the request to its final state. Each of these uses one transaction and
 * commits only when it has something to store. Requests live in the ledger, so the mutable state
 * shared in memory is the random engine, which has its own mutex.
 */
#include "authority/simulator.h"

#include "authority/tax_rules.h"
#include "core/clock.h"
#include "store/database.h"
#include "store/simulator_ledger.h"

#include <ctime>
#include <sodium.h>

namespace {

constexpr std::string_view codeAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::string_view hexDigits = "0123456789abcdef";

// Formats in UTC. The result must fit in 31 characters, since strftime leaves the buffer
// unspecified otherwise; the longer pattern used here gives 19.
std::string formatTime(std::int64_t epochSeconds, const char *pattern)
{
    const std::time_t t = static_cast<std::time_t>(epochSeconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, pattern, &parts);
    return text;
}

std::uint64_t randomSeed()
{
    std::uint64_t seed = 0;
    randombytes_buf(&seed, sizeof seed);
    return seed;
}

AuthorityAnswer refused(const std::string &code, const std::string &description)
{
    return {Outcome::refused, authorityRefusal(code, description), description};
}

// The few checks the authority makes itself.
std::optional<AuthorityAnswer> checkRequest(const Json &request)
{
    // A missing member reads as an empty text and so fails its check; the first failed check
    // decides the error code.
    const auto type = request.value("type", std::string());
    if (type != "FV" && type != "EV" && type != "FA" && type != "EA")
        return refused("TYPE_INVALIDE", "Type de facture inconnu.");
    const auto ifu = request.value("ifu", std::string());
    if (ifu.size() != 13)
        return refused("IFU_INVALIDE", "IFU du vendeur invalide.");
    const auto items = request.find("items");
    if (items == request.end() || !items->is_array() || items->empty())
        return refused("ARTICLES_ABSENTS", "La facture ne contient aucun article.");
    // The single letter A to F keeps computeTaxFigures within its six groups.
    for (const auto &item : *items) {
        const auto group = item.value("taxGroup", std::string());
        if (!item.is_object() || !item.contains("price") || group.size() != 1 || group[0] < 'A'
            || group[0] > 'F')
            return refused("ARTICLE_INVALIDE", "Article invalide.");
    }
    return std::nullopt;
}

} // namespace

Simulator::Simulator(Database &database, Options options)
    : m_database(database), m_options(options),
      m_random(options.seed ? *options.seed : randomSeed())
{}

// Keeps the last seven characters: "1234567890123" gives "SIM7890123". A shorter text is used
// whole.
std::string Simulator::nimFor(const std::string &ifu)
{
    return "SIM" + (ifu.size() >= 7 ? ifu.substr(ifu.size() - 7) : ifu);
}

std::string Simulator::draw(std::size_t length, std::string_view alphabet)
{
    // Drawing advances the engine, so concurrent calls must take turns; with a seed, the texts
    // depend on the order of the calls.
    std::lock_guard lock(m_randomMutex);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += alphabet[pick(m_random)];
    return text;
}

AuthorityAnswer Simulator::submit(const Json &request)
{
    if (auto refusal = checkRequest(request))
        return *refusal;
    // An absent, null or non-text "aib" means that no AIB is computed.
    std::optional<std::string> aib;
    if (const auto found = request.find("aib"); found != request.end() && found->is_string())
        aib = found->get<std::string>();
    const auto figures = computeTaxFigures(request["items"], aib);

    SimulatedRequest pending;
    pending.uid = draw(8, hexDigits) + "-" + draw(4, hexDigits) + "-" + draw(4, hexDigits) + "-"
        + draw(4, hexDigits) + "-" + draw(12, hexDigits);
    pending.ifu = request["ifu"];
    pending.type = request["type"];
    pending.figures = figures.toJson();
    pending.expiresAt = nowSeconds() + m_options.pendingLifetime.count();
    pending.state = "pending";

    auto connection = m_database.connection();
    Transaction transaction(*connection);
    SimulatorLedger ledger(*connection);
    // These two types must name, in "reference", a code that the ledger knows as confirmed for the
    // same seller. A missing reference is looked up as an empty text, and a refusal returns before
    // anything is added.
    if (pending.type == "FA" || pending.type == "EA") {
        const auto reference = request.value("reference", std::string());
        if (!ledger.isConfirmedCode(pending.ifu, reference))
            return refused("REFERENCE_INCONNUE",
                           "La facture d'origine référencée est inconnue ou non confirmée.");
    }
    ledger.add(pending);
    transaction.commit();

    Json answer = {{"uid", pending.uid}};
    answer.update(pending.figures);
    return {Outcome::accepted, answer, {}};
}

AuthorityAnswer Simulator::confirm(const std::string &uid)
{
    auto connection = m_database.connection();
    Transaction transaction(*connection);
    SimulatorLedger ledger(*connection);
    auto request = ledger.find(uid);
    if (!request)
        return refused("DEMANDE_INCONNUE", "Demande de facture introuvable.");
    // Tested before the expiry, so repeating a confirmation gives the stored elements even after
    // the lifetime has passed.
    if (request->state == "confirmed")
        return {Outcome::accepted, request->confirmation, {}};
    if (request->state == "cancelled")
        return refused("DEMANDE_ANNULEE", "La demande de facture a été annulée.");
    // The bound is exclusive: with a lifetime of 300 seconds, a request submitted at 1000 can be
    // confirmed at 1299 but not at 1300.
    const auto now = nowSeconds();
    if (now >= request->expiresAt)
        return refused("DEMANDE_EXPIREE", "La demande de facture a expiré.");

    // The counts are read before this request is saved as confirmed, in the same transaction as
    // the save. Both texts below use the one `now`, so "dateTime" and "qrCode" agree to the
    // second.
    const auto [ofType, overall] = ledger.count(request->ifu, request->type);
    const auto code = draw(24, codeAlphabet);
    const auto nim = nimFor(request->ifu);
    request->state = "confirmed";
    request->code = code;
    request->confirmation = {
        {"codeMECeFDGI", code},
        {"counters", std::to_string(ofType) + "/" + std::to_string(overall) + " " + request->type},
        {"nim", nim},
        {"dateTime", formatTime(now, "%d/%m/%Y %H:%M:%S")},
        {"qrCode",
         "F;" + nim + ";" + code + ";" + request->ifu + ";" + formatTime(now, "%Y%m%d%H%M%S")},
    };
    ledger.save(*request);
    transaction.commit();
    return {Outcome::accepted, request->confirmation, {}};
}

std::optional<std::string> Simulator::state(const std::string &uid)
{
    auto connection = m_database.connection();
    const auto request = SimulatorLedger(*connection).find(uid);
    if (!request)
        return std::nullopt;
    // "expired" is derived here and never stored: the ledger still says "pending".
    if (request->state == "pending" && nowSeconds() >= request->expiresAt)
        return "expired";
    return request->state;
}

AuthorityAnswer Simulator::cancel(const std::string &uid)
{
    auto connection = m_database.connection();
    Transaction transaction(*connection);
    SimulatorLedger ledger(*connection);
    auto request = ledger.find(uid);
    if (!request)
        return refused("DEMANDE_INCONNUE", "Demande de facture introuvable.");
    if (request->state == "confirmed")
        return refused("DEMANDE_CONFIRMEE", "Une facture confirmée ne peut pas être annulée.");
    // Cancelling again is accepted without another write. Expiry is not checked, so an expired
    // pending request can still be cancelled.
    if (request->state != "cancelled") {
        request->state = "cancelled";
        ledger.save(*request);
        transaction.commit();
    }
    return {Outcome::accepted, Json{{"uid", uid}, {"cancelled", true}}, {}};
}
