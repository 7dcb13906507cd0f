#pragma once

#include "api/wire.h"
#include "model/json.h"

// The result maps of the server operations, built from the answer the server gave. Each takes a
// status that the operation does not accept as a refusal ({"status": "error", "message"} with
// `errorMessage`); an accepted answer that lacks the shape the operation needs throws
// FormatFailure. Nothing else is thrown, whatever the answer holds.

// GET /api/v1/invoices, accepting 200: {"status": "success", "invoices": the members of "data"
// that are objects, "pagination"}.
Json invoiceListResult(const HttpResponse &response);
// GET /api/v1/server-info, accepting 200: {"status": "success", "version", "features": the
// members of "features" that are texts}. A 404 is a server without the request, which offers
// none of them: {"status": "success", "version": null, "features": []}.
Json serverInfoResult(const HttpResponse &response);
// GET /api/v1/reports/summary, accepting 200: {"status": "success", "summary": the answer},
// once readPeriodSummary has accepted it.
Json periodSummaryResult(const HttpResponse &response);
// Whether an answer of GET /api/v1/invoices/export, whose status and headers `head` holds, is
// the file: 200 with the type text/csv.
bool isExportFile(const HttpResponse &head);
// GET /api/v1/invoices/export, accepting 200 with the file (which went elsewhere as it
// arrived): {"status": "success"}. 200 with something else than CSV throws FormatFailure.
Json exportResult(const HttpResponse &response);
// GET /api/v1/clients, accepting 200: {"status": "success", "clients": the members of "data"
// that are objects}.
Json clientListResult(const HttpResponse &response);
// POST or PUT of a client, accepting 200 and 201: {"status": "success", "client": the answer}.
Json savedClientResult(const HttpResponse &response);
// DELETE of a client, accepting 204 whatever the body: {"status": "success"}.
Json deletedClientResult(const HttpResponse &response);

// POST /api/v1/invoices, accepting 200 and 202: {"status", "invoiceId", "uid",
// "estimatedTotal", "dgiTotal", "reconciliation", "message"}.
Json submissionResult(const HttpResponse &response);
// POST /api/v1/invoices/{id}/confirm, accepting 200: {"status", "codeMECeFDGI", "uid",
// "counter", "nim", "qrCode", "message"}.
Json confirmationResult(const HttpResponse &response);
// POST /api/v1/invoices/{id}/cancel, accepting 200: {"status", "message"}.
Json cancellationResult(const HttpResponse &response);
// The same two requests for a stored invoice, accepting 200: {"status": "success", "invoice":
// the record that the server answered}.
Json storedInvoiceResult(const HttpResponse &response);
