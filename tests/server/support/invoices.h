#pragma once

#include "support/server_process.h"

#include <string>

// One article as the client sends it.
Json article(const std::string &name, long long price, double quantity, const std::string &group);

// A sale envelope ("FV") for the seller `ifu` with the given articles and no payment.
Json sale(const std::string &ifu, Json items);

// The largest sale the server takes: 20 articles, every text at the longest allowed in
// characters of four bytes (about 55 KB of text).
Json longestSale(const std::string &ifu);

// POST /api/v1/invoices with the key.
httplib::Result submitInvoice(httplib::Client &client, const std::string &token,
                              const std::string &key, const Json &envelope);
httplib::Result confirmInvoice(httplib::Client &client, const std::string &token,
                               const Json &invoiceId, const Json &total);
httplib::Result cancelInvoice(httplib::Client &client, const std::string &token,
                              const Json &invoiceId);
