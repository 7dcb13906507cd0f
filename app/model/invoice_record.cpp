/*
 * Reads a stored invoice without changing it: small readers pick out its parts with fallbacks, and
 * the amount functions build on them. Amounts stay in Json so that integers remain exact and reals
 * remain real all the way to the screen. The arithmetic goes through multiply() and add(), whose
 * operands must be numbers; numberOr0() ensures that for article members.
 */
#include "model/invoice_record.h"

#include <QtNumeric>
#include <algorithm>

namespace invoiceRecord {

namespace {

// A member as a number: 0 when it is not one.
Json numberOr0(const Json &object, const char *key)
{
    const Json &member = jsonMember(object, key);
    return member.is_number() ? member : Json(0);
}

// Multiplies exactly when both operands are integers and the product fits in 64 bits, otherwise in
// double: 1500 × 2 gives 3000, 1500 × 1.5 gives 2250.0. Both operands must be numbers, since
// get<double>() throws on a text or null.
Json multiply(const Json &a, const Json &b)
{
    const std::optional<qint64> x = jsonInteger(a), y = jsonInteger(b);
    qint64 product = 0;
    if (x && y && !qMulOverflow(*x, *y, &product))
        return product;
    return a.get<double>() * b.get<double>();
}

// Follows the same rule as multiply(), so one real term makes the whole running sum real from
// there on.
Json add(const Json &a, const Json &b)
{
    const std::optional<qint64> x = jsonInteger(a), y = jsonInteger(b);
    qint64 sum = 0;
    if (x && y && !qAddOverflow(*x, *y, &sum))
        return sum;
    return a.get<double>() + b.get<double>();
}

Json articleAmount(const Json &article)
{
    return multiply(numberOr0(article, "price"), numberOr0(article, "quantity"));
}

// Maps the letter to its index: "C" is 2, hence "tac". The range check guards the array access,
// and "a", "G" or "AB" give null.
const char *submissionKey(const QString &group)
{
    static const char *const keys[] = {"taa", "tab", "tac", "tad", "tae", "taf"};
    if (group.size() != 1 || group[0] < u'A' || group[0] > u'F')
        return nullptr;
    return keys[group[0].unicode() - u'A'];
}

} // namespace

QString missingValue() { return QStringLiteral("\u2014"); }

Json asMap(const Json &value) { return value.is_object() ? value : Json::object(); }

std::vector<Json> asMapList(const Json &value)
{
    std::vector<Json> objects;
    if (!value.is_array())
        return objects;
    for (const Json &element : value)
        if (element.is_object())
            objects.push_back(element);
    return objects;
}

QString value(const Json &value)
{
    if (value.is_null())
        return missingValue();
    const QString text = jsonText(value);
    return text.isEmpty() ? missingValue() : text;
}

// Unlike value(), an empty text stays empty here instead of becoming a dash, so callers can test
// it or put it in an input.
std::optional<QString> text(const Json &object, const char *key)
{
    const Json &member = jsonMember(object, key);
    if (member.is_null())
        return std::nullopt;
    return jsonText(member);
}

QString status(const Json &record) { return text(record, "status").value_or(QString()); }

Json request(const Json &record) { return asMap(jsonMember(record, "request")); }

Json submission(const Json &record)
{
    return asMap(jsonMember(jsonMember(record, "dgiResponses"), "submission"));
}

Json confirmation(const Json &record)
{
    return asMap(jsonMember(jsonMember(record, "dgiResponses"), "confirmation"));
}

std::optional<QString> qrCode(const Json &record)
{
    const std::optional<QString> code = jsonString(confirmation(record), "qrCode");
    if (!code || code->isEmpty())
        return std::nullopt;
    return code;
}

Json lineTotal(const Json &article)
{
    return add(articleAmount(article), numberOr0(article, "taxSpecific"));
}

// Looks each group up among those already found, which keeps the order of first appearance.
// Amounts of 1000 in A, 500 in B and 200 in A give A 1200, then B 500. A group outside "A" to "F"
// is still summed under its own text.
std::vector<GroupTotal> groupTotals(const std::vector<Json> &articles)
{
    std::vector<GroupTotal> groups;
    for (const Json &article : articles) {
        const std::optional<QString> group = text(article, "taxGroup");
        if (!group || group->isEmpty())
            continue;
        const Json amount = articleAmount(article);
        auto known = std::find_if(groups.begin(), groups.end(),
                                  [&](const GroupTotal &total) { return total.group == *group; });
        if (known == groups.end())
            groups.push_back({*group, amount});
        else
            known->amount = add(known->amount, amount);
    }
    return groups;
}

// The authority's figure wins even when it is 0; the local sum is used only when that figure is
// not a number or the group has no key.
Json groupAmountShown(const GroupTotal &group, const Json &submission)
{
    if (const char *key = submissionKey(group.group)) {
        const Json &authority = jsonMember(submission, key);
        if (authority.is_number())
            return authority;
    }
    return group.amount;
}

// One positive tax is enough to show the sum, whatever its sign: -50 and 30 give -20, while -50
// alone gives nothing.
std::optional<Json> specificTaxTotal(const std::vector<Json> &articles)
{
    bool shown = false;
    Json total = 0;
    for (const Json &article : articles) {
        const Json tax = numberOr0(article, "taxSpecific");
        shown = shown || tax.get<double>() > 0;
        total = add(total, tax);
    }
    return shown ? std::optional(total) : std::nullopt;
}

bool hasAuthorityTotal(const Json &record) { return !jsonMember(record, "dgiTotal").is_null(); }

// Presence decides, not type: a "dgiTotal" that is a text is returned as it is, and the estimate
// is not used in its place.
Json totalToShow(const Json &record)
{
    return hasAuthorityTotal(record) ? jsonMember(record, "dgiTotal")
                                     : jsonMember(record, "estimatedTotal");
}

// No operand falls back to 0 here, since an unknown credited total would make the whole sale look
// creditable. 11800 less 1800 gives 10000; the result is not clamped, so it can be negative.
std::optional<Json> remainingToCredit(const Json &record)
{
    const Json &total = jsonMember(record, "dgiTotal");
    const Json &credited = jsonMember(record, "creditedTotal");
    if (!total.is_number() || !credited.is_number())
        return std::nullopt;
    const std::optional<qint64> x = jsonInteger(total), y = jsonInteger(credited);
    qint64 difference = 0;
    if (x && y && !qSubOverflow(*x, *y, &difference))
        return Json(difference);
    return Json(total.get<double>() - credited.get<double>());
}

} // namespace invoiceRecord
