/*
 * Exposes the three steps that change an invoice: submit, confirm and cancel. The handlers only
 * check what belongs to HTTP, namely the key header, the path id and the JSON body, then hand over
 * to the workflow with the session. The workflow decides both the status and the body of the
 * answer, refusals included, and send() copies them into the response.
 */
#include "api/invoice_actions.h"

#include "api/path_id.h"
#include "http/authentication.h"
#include "http/json_body.h"
#include "http/json_response.h"
#include "invoicing/idempotency_key.h"
#include "invoicing/invoice_workflow.h"

namespace {

void send(HttpResponse &response, const WorkflowAnswer &answer)
{
    sendJson(response, answer.status, answer.body);
}

} // namespace

void addInvoiceActionRoutes(Router &router, ServerContext &context)
{
    // Captured by reference in the handlers below, so the workflow must live as long as the routes
    // do.
    auto &workflow = context.workflow;
    const auto &auth = context.authenticator;

    router.add("POST", "/api/v1/invoices",
               auth.guard([&workflow](const HttpRequest &request, HttpResponse &response,
                                      const PathParams &, const Session &session) {
                   const auto key = request.header("Idempotency-Key");
                   // Checked before the body is read: a request without a usable key is refused
                   // with a 400 and never reaches the workflow.
                   if (!isValidIdempotencyKey(key))
                       return sendError(response, 400,
                                        "En-tête Idempotency-Key absent ou invalide "
                                        "(1 à 255 caractères visibles).");
                   const auto envelope = readJsonObject(request, response);
                   // readJsonObject has already answered the refusal.
                   if (!envelope)
                       return;
                   send(response, workflow.submit(session, key, *envelope));
               }),
               RouteWork::authority);

    router.add("POST", "/api/v1/invoices/{id}/confirm",
               auth.guard([&workflow](const HttpRequest &request, HttpResponse &response,
                                      const PathParams &params, const Session &session) {
                   const auto id = pathId(params);
                   // A malformed id is answered as an unknown invoice, before the body is looked
                   // at.
                   if (!id)
                       return sendError(response, 404, "Facture introuvable.");
                   const auto body = readJsonObject(request, response);
                   if (!body)
                       return;
                   send(response, workflow.confirm(session, *id, *body));
               }),
               RouteWork::authority);

    // Unlike confirm, cancel reads no body: whatever the request carries is ignored.
    router.add("POST", "/api/v1/invoices/{id}/cancel",
               auth.guard([&workflow](const HttpRequest &, HttpResponse &response,
                                      const PathParams &params, const Session &session) {
                   const auto id = pathId(params);
                   if (!id)
                       return sendError(response, 404, "Facture introuvable.");
                   send(response, workflow.cancel(session, *id));
               }),
               RouteWork::authority);
}
