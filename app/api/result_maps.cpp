/*
 * Turns each server answer into a result map: the status code is tested first, then the body is
 * decoded, then the wanted members are copied under the map's own names. A status that the
 * operation does not accept goes through `refusal`, which copes with an unreadable body because
 * `errorMessage` absorbs the decoding failure. Past that test, `decodeObject` and the shape checks
 * throw FormatFailure instead, so a caller has to handle both an error map and an exception. The
 * functions share no state and can be called in any order.
 */
#include "api/result_maps.h"

#include "api/failures.h"
#include "api/period_summary_reader.h"

namespace {

// The map has no member for the HTTP status; it reaches the caller only through the generic
// sentences that errorMessage falls back on.
Json refusal(const HttpResponse &response)
{
    return Json{{"status", "error"}, {"message", toUtf8(errorMessage(response))}};
}

// The members of `list` that are objects, in order; anything else is skipped.
Json objectsOf(const Json &list)
{
    Json objects = Json::array();
    for (const Json &member : list)
        if (member.is_object())
            objects.push_back(member);
    return objects;
}

// `member` of `object`, or `fallback` when it is missing or null.
Json memberOr(const Json &object, const char *key, Json fallback)
{
    // Only null triggers the fallback: a member of an unexpected type, such as a number for
    // "status", passes through unchanged.
    const Json &member = jsonMember(object, key);
    return member.is_null() ? std::move(fallback) : member;
}

// `status` comes straight from the answer and may be of any JSON type, hence jsonText before it is
// joined to the label.
QString stateMessage(const Json &status)
{
    return QStringLiteral("État de la demande : ") + jsonText(status);
}

} // namespace

Json invoiceListResult(const HttpResponse &response)
{
    if (response.statusCode != 200)
        return refusal(response);
    const Json body = decodeObject(response);
    // These references can point into `body`, so it has to outlive them; handing decodeObject's
    // temporary straight to jsonMember could leave them dangling.
    const Json &data = jsonMember(body, "data");
    const Json &pagination = jsonMember(body, "pagination");
    if (!data.is_array() || !pagination.is_object())
        throw FormatFailure(QStringLiteral("La liste des factures reçue est invalide."));
    // Entries dropped by objectsOf leave no trace: [{"id": 1}, 7, null] gives one invoice, while
    // "pagination" is copied as the server sent it.
    return Json{{"status", "success"}, {"invoices", objectsOf(data)}, {"pagination", pagination}};
}

Json serverInfoResult(const HttpResponse &response)
{
    // Has to come before the general status test, which would turn the 404 into an error map.
    if (response.statusCode == 404)
        return Json{{"status", "success"}, {"version", nullptr}, {"features", Json::array()}};
    if (response.statusCode != 200)
        return refusal(response);
    const Json body = decodeObject(response);
    const Json &features = jsonMember(body, "features");
    if (!features.is_array())
        throw FormatFailure(QStringLiteral("Les informations du serveur reçues sont invalides."));
    Json names = Json::array();
    for (const Json &feature : features)
        if (feature.is_string())
            names.push_back(feature);
    // "version" is copied unchecked, so it can be null or of any type; "features" holds only texts
    // by now.
    return Json{
        {"status", "success"}, {"version", jsonMember(body, "version")}, {"features", names}};
}

Json periodSummaryResult(const HttpResponse &response)
{
    if (response.statusCode != 200)
        return refusal(response);
    Json body = decodeObject(response);
    // Called only for the exception it may throw: the PeriodSummary is dropped and the raw answer
    // goes into the map, including members the reader ignores. It must run before `body` is moved
    // from.
    readPeriodSummary(body);
    return Json{{"status", "success"}, {"summary", std::move(body)}};
}

bool isExportFile(const HttpResponse &head)
{
    // Parameters and case do not matter: "Text/CSV; charset=utf-8" is cut at ";" to "Text/CSV" and
    // matches. A missing header becomes an empty type, which does not.
    const QByteArray type = head.header("Content-Type").value_or(QByteArray());
    return head.statusCode == 200
        && type.split(';').value(0).trimmed().compare("text/csv", Qt::CaseInsensitive) == 0;
}

Json exportResult(const HttpResponse &response)
{
    // A refusal reads its message from the body, so a caller that diverts the file elsewhere must
    // still keep an error body in `response`.
    if (response.statusCode != 200)
        return refusal(response);
    if (!isExportFile(response))
        throw FormatFailure(QStringLiteral("Le serveur n’a pas envoyé un fichier CSV."));
    return Json{{"status", "success"}};
}

Json clientListResult(const HttpResponse &response)
{
    if (response.statusCode != 200)
        return refusal(response);
    const Json body = decodeObject(response);
    const Json &data = jsonMember(body, "data");
    if (!data.is_array())
        throw FormatFailure(QStringLiteral("Liste des clients invalide."));
    return Json{{"status", "success"}, {"clients", objectsOf(data)}};
}

Json savedClientResult(const HttpResponse &response)
{
    if (response.statusCode != 200 && response.statusCode != 201)
        return refusal(response);
    // An accepted status with an empty or non-object body throws, since the saved record is part
    // of the result.
    return Json{{"status", "success"}, {"client", decodeObject(response)}};
}

Json deletedClientResult(const HttpResponse &response)
{
    if (response.statusCode != 204)
        return refusal(response);
    return Json{{"status", "success"}};
}

Json submissionResult(const HttpResponse &response)
{
    if (response.statusCode != 200 && response.statusCode != 202)
        return refusal(response);

    const Json answer = decodeObject(response);
    // A missing status becomes "error", so that an incomplete answer is not taken for a success.
    const Json status = memberOr(answer, "status", "error");
    const Json &id = jsonMember(answer, "id");

    Json result = Json::object();
    result["status"] = status;
    result["invoiceId"] = id.is_null() ? std::string() : toUtf8(jsonText(id));
    result["uid"] = memberOr(answer, "dgiUid", "");
    result["estimatedTotal"] = memberOr(answer, "estimatedTotal", 0);
    // Unlike "estimatedTotal", which falls back to 0, these two stay null when missing, so an
    // absent DGI total can be told from a total of 0.
    result["dgiTotal"] = jsonMember(answer, "dgiTotal");
    result["reconciliation"] = jsonMember(answer, "reconciliation");
    if (status == "awaiting_confirmation")
        result["message"] = "Montants DGI reçus : vérifiez-les avant confirmation.";
    else if (status == "total_mismatch")
        result["message"] = "Écart entre le calcul local et le montant DGI : annulez la demande.";
    else
        result["message"] = toUtf8(stateMessage(status));
    return result;
}

Json confirmationResult(const HttpResponse &response)
{
    if (response.statusCode != 200)
        return refusal(response);

    const Json answer = decodeObject(response);
    const Json &confirmation = jsonMember(jsonMember(answer, "dgiResponses"), "confirmation");

    Json result = Json::object();
    // Here a missing status counts as confirmed, the opposite of submissionResult.
    result["status"] = memberOr(answer, "status", "confirmed");
    result["codeMECeFDGI"] = jsonMember(confirmation, "codeMECeFDGI");
    result["uid"] = memberOr(answer, "dgiUid", "");
    // The server's key is plural and the map's is singular; readers of the map must ask for
    // "counter".
    result["counter"] = jsonMember(confirmation, "counters");
    result["nim"] = jsonMember(confirmation, "nim");
    result["qrCode"] = jsonMember(confirmation, "qrCode");
    result["message"] = "Facture confirmée avec succès par la DGI";
    return result;
}

Json cancellationResult(const HttpResponse &response)
{
    if (response.statusCode != 200)
        return refusal(response);

    const Json answer = decodeObject(response);
    // A missing status takes the success sentence below; "pending", for instance, would give "État
    // de la demande : pending".
    const Json status = memberOr(answer, "status", "cancelled");

    Json result = Json::object();
    result["status"] = status;
    result["message"] = status == "cancelled" ? std::string("Demande annulée avec succès")
                                              : toUtf8(stateMessage(status));
    return result;
}

Json storedInvoiceResult(const HttpResponse &response)
{
    if (response.statusCode != 200)
        return refusal(response);
    return Json{{"status", "success"}, {"invoice", decodeObject(response)}};
}
