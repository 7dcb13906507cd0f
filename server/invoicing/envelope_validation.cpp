/*
 * Checks the JSON of an invoice before it is accepted and gathers the problems as French
 * sentences; an empty list means that it passed. validateEnvelope goes through the top-level
 * members in turn and hands each article and payment to its own checker, all adding to the same
 * list. A failed check seldom stops the others, so one answer can report several mistakes. The
 * type decides whether a reference is examined, and the caller supplies the lookup that tells
 * whether that reference is known.
 */
#include "invoicing/envelope_validation.h"

#include "core/client_validation.h"
#include "core/text_limits.h"
#include "invoicing/dgi_code.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The refusal in checkPayment spells out these names by hand, so a kind added here must be added
// there too.
constexpr std::array<const char *, 7> paymentKinds = {
    "ESPECES", "VIREMENT", "CARTEBANCAIRE", "MOBILEMONEY", "CHEQUES", "CREDIT", "AUTRE"};
// Keeps every amount well inside 64-bit arithmetic.
constexpr double largestAmount = 1e15;

// A null member counts as absent, so optional members may be sent as null. The check also guards
// operator[] on a const object, which requires the key to exist.
bool isPresent(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && !found->is_null();
}

// The first `limit` bytes of a UTF-8 text longer than that, shortened so that no character is
// cut in two.
std::string utf8Prefix(const std::string &text, std::size_t limit)
{
    // text[end] is the first byte left out; while it continues a character, the cut moves back.
    // With a limit of 40 and "é" on bytes 39 and 40, the cut falls at 39 and the whole "é" is
    // dropped.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// Names at most the first few members of `object` that are not among `known`: whatever is
// stored must be what the invoice is made of, and nothing else.
void checkMembers(const Json &object, std::initializer_list<std::string_view> known,
                  const std::string &prefix, std::vector<std::string> &problems)
{
    constexpr int namedAtMost = 5;
    constexpr std::size_t longestName = 40;
    int named = 0;
    for (const auto &[key, value] : object.items()) {
        if (std::find(known.begin(), known.end(), key) != known.end())
            continue;
        // Five unknown members are named; the sixth adds the closing sentence and ends the loop,
        // so a body full of them cannot swell the answer.
        if (named++ == namedAtMost) {
            problems.push_back(prefix + "d'autres membres inconnus suivent.");
            return;
        }
        const bool cut = key.size() > longestName;
        problems.push_back(prefix + "membre inconnu « "
                           + (cut ? utf8Prefix(key, longestName) + "…" : key) + " ».");
    }
}

// Refuses a text longer than the server stores; `what` names it ("Article 1 : le nom").
void checkLength(const Json &text, const std::string &what, std::vector<std::string> &problems)
{
    // The value must already be known to be a string: get<std::string>() throws on another type.
    if (characterCount(text.get<std::string>()) > maxTextCharacters)
        problems.push_back(tooLongMessage(what));
}

void checkItem(const Json &item, std::size_t number, std::vector<std::string> &problems)
{
    const std::string prefix = "Article " + std::to_string(number) + " : ";
    // The lookups by name below need an object, so nothing else is checked in an article of
    // another type.
    if (!item.is_object()) {
        problems.push_back(prefix + "un objet est attendu.");
        return;
    }
    checkMembers(item, {"name", "price", "quantity", "taxGroup", "taxSpecific", "code"}, prefix,
                 problems);
    const auto name = item.find("name");
    if (name == item.end() || !name->is_string() || trimmed(name->get<std::string>()).empty())
        problems.push_back(prefix + "le nom est requis.");
    else
        checkLength(*name, prefix + "le nom", problems);
    // A discount is a lower price and a return is a credit note: no amount is negative.
    const auto price = item.find("price");
    // The JSON type counts, not the value: 100 passes, 100.0 is a floating-point number and is
    // refused.
    const bool priceOk = price != item.end() && price->is_number_integer();
    if (!priceOk)
        problems.push_back(prefix + "le prix doit être un nombre entier.");
    else if (price->get<std::int64_t>() < 0)
        problems.push_back(prefix + "le prix ne peut pas être négatif.");
    const auto quantity = item.find("quantity");
    // Fractions such as 0.5 are allowed. The type test comes first because get<double>() throws on
    // a text.
    const bool quantityOk = quantity != item.end() && quantity->is_number()
        && quantity->get<double>() > 0 && std::isfinite(quantity->get<double>());
    if (!quantityOk)
        problems.push_back(prefix + "la quantité doit être un nombre supérieur à 0.");
    const auto group = item.find("taxGroup");
    // The length is tested before the first character is read; a lower-case "a" is refused, not
    // converted.
    if (group == item.end() || !group->is_string() || group->get<std::string>().size() != 1
        || group->get<std::string>()[0] < 'A' || group->get<std::string>()[0] > 'F')
        problems.push_back(prefix + "le groupe de taxe doit être A, B, C, D, E ou F.");
    // Absent or null is accepted here, and counts as 0 in the limit check below.
    const bool specificOk =
        !isPresent(item, "taxSpecific") || item["taxSpecific"].is_number_integer();
    if (!specificOk)
        problems.push_back(prefix + "la taxe spécifique doit être un nombre entier.");
    else if (isPresent(item, "taxSpecific") && item["taxSpecific"].get<std::int64_t>() < 0)
        problems.push_back(prefix + "la taxe spécifique ne peut pas être négative.");
    if (isPresent(item, "code") && !item["code"].is_string())
        problems.push_back(prefix + "le code doit être un texte.");
    else if (isPresent(item, "code"))
        checkLength(item["code"], prefix + "le code", problems);
    // The product is computed once the three values have the right type, since converting another
    // type would throw. It is taken in floating point, where it cannot overflow as an integer
    // would: a price of 2000000000 and a quantity of 1000000 give 2e15, above the limit though
    // each number is below it.
    if (priceOk && quantityOk && specificOk) {
        const double amount = std::abs(price->get<double>() * quantity->get<double>());
        const double specific =
            isPresent(item, "taxSpecific") ? std::abs(item["taxSpecific"].get<double>()) : 0;
        if (amount > largestAmount || specific > largestAmount)
            problems.push_back(prefix + "montant hors limites.");
    }
}

void checkPayment(const Json &payment, std::size_t number, std::vector<std::string> &problems)
{
    const std::string prefix = "Paiement " + std::to_string(number) + " : ";
    if (!payment.is_object()) {
        problems.push_back(prefix + "un objet est attendu.");
        return;
    }
    checkMembers(payment, {"name", "amount"}, prefix, problems);
    const auto name = payment.find("name");
    bool known = false;
    // A name that is missing or not a text leaves `known` false and gets the same message as an
    // unknown kind.
    if (name != payment.end() && name->is_string())
        for (const auto *kind : paymentKinds)
            known = known || *name == kind;
    if (!known)
        problems.push_back(prefix
                           + "le type doit être ESPECES, VIREMENT, CARTEBANCAIRE, MOBILEMONEY, "
                             "CHEQUES, CREDIT ou AUTRE.");
    const auto amount = payment.find("amount");
    // Zero and the limit itself are accepted. The tests run from left to right, so the conversions
    // are reached with an integer.
    if (amount == payment.end() || !amount->is_number_integer() || amount->get<double>() < 0
        || amount->get<double>() > largestAmount)
        problems.push_back(prefix + "le montant doit être un entier positif ou nul.");
}

} // namespace

// Gives the text as it stands, without checking that it is A or B; validateEnvelope does that. A
// missing, null or non-text member gives nothing.
std::optional<std::string> aibGroup(const Json &envelope)
{
    const auto found = envelope.find("aib");
    if (found == envelope.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

std::vector<std::string>
validateEnvelope(const Json &envelope, const std::string &companyIfu,
                 const std::function<bool(const std::string &)> &isKnownReference)
{
    std::vector<std::string> problems;
    // A member added to the envelope must be listed here as well, or it is refused as unknown.
    checkMembers(envelope,
                 {"type", "ifu", "operator", "items", "payment", "reference", "aib", "client"},
                 "Facture : ", problems);
    // The envelope must be an object, as value() throws on another type. A missing or non-text
    // type becomes an empty text, which the test below refuses.
    const std::string type =
        envelope.value("type", Json()).is_string() ? envelope["type"].get<std::string>() : "";
    const bool creditNote = type == "FA" || type == "EA";
    if (type != "FV" && type != "EV" && !creditNote)
        problems.push_back("Le type de facture doit être FV, EV, FA ou EA.");

    // The comparison includes the JSON type: the same digits sent as a number do not equal the
    // company's text.
    if (!envelope.contains("ifu") || envelope["ifu"] != companyIfu)
        problems.push_back("L'IFU du vendeur doit être celui de l'entreprise (" + companyIfu
                           + ").");

    const auto operatorMember = envelope.find("operator");
    if (operatorMember == envelope.end() || !operatorMember->is_object()
        || !operatorMember->contains("name") || !(*operatorMember)["name"].is_string()
        || trimmed((*operatorMember)["name"].get<std::string>()).empty())
        problems.push_back("L'opérateur doit avoir un nom.");
    else
        checkLength((*operatorMember)["name"], "Le nom de l'opérateur", problems);
    // Kept apart from the name's check, so that unknown members are reported even when the name is
    // missing.
    if (operatorMember != envelope.end() && operatorMember->is_object())
        checkMembers(*operatorMember, {"name"}, "Opérateur : ", problems);

    const auto items = envelope.find("items");
    // Outside 1 to 20 the articles are not examined one by one, which bounds the work and the
    // number of messages.
    if (items == envelope.end() || !items->is_array() || items->empty() || items->size() > 20) {
        problems.push_back("La facture doit compter de 1 à 20 articles.");
    } else {
        // Messages count from 1: the article at index 0 is "Article 1".
        for (std::size_t i = 0; i < items->size(); ++i)
            checkItem((*items)[i], i + 1, problems);
    }

    const auto payments = envelope.find("payment");
    // The list is required but may be empty.
    if (payments == envelope.end() || !payments->is_array()) {
        problems.push_back("Les paiements doivent être une liste.");
    } else {
        for (std::size_t i = 0; i < payments->size(); ++i)
            checkPayment((*payments)[i], i + 1, problems);
    }

    // Other types skip this block: a reference they carry is neither required nor examined.
    if (creditNote) {
        const auto reference = envelope.find("reference");
        if (reference == envelope.end() || !reference->is_string()
            || reference->get<std::string>().empty()) {
            problems.push_back("La référence de la facture corrigée est requise pour un avoir.");
        } else if (reference->get<std::string>().size() != 24) {
            // The lookup comes last, reached with a text of 24 bytes, and receives the upper-case
            // form, so a reference typed in lower case finds the same invoice.
            problems.push_back("La référence doit compter exactement 24 caractères.");
        } else if (!isKnownReference(canonicalCode(reference->get<std::string>()))) {
            problems.push_back(
                "La référence ne correspond à aucune facture confirmée de l'entreprise.");
        }
    }

    // Null passes as absent; a lower-case "a" or a number differs from both texts and is refused.
    if (isPresent(envelope, "aib") && envelope["aib"] != "A" && envelope["aib"] != "B")
        problems.push_back("Le groupe AIB doit être A ou B.");

    if (isPresent(envelope, "client")) {
        const auto &client = envelope["client"];
        if (!client.is_object()) {
            problems.push_back("Le client doit être un objet.");
        } else {
            checkMembers(client, {"ifu", "name", "contact", "address"}, "Client : ", problems);
            // Each field is optional, and null counts as absent; an empty text is accepted too.
            for (const char *key : {"ifu", "name", "contact", "address"}) {
                const std::string field = std::string("Client : le champ « ") + key + " »";
                if (isPresent(client, key) && !client[key].is_string())
                    problems.push_back(field + " doit être un texte.");
                else if (isPresent(client, key))
                    checkLength(client[key], field, problems);
            }
        }
    }
    return problems;
}
