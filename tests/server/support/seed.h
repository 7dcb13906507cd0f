#pragma once

#include "support/server_process.h"

#include <string>
#include <vector>

// Writes invoices straight into a data folder's database, one per status given, oldest first,
// for the company with that IFU, each with `request` as its envelope (null: a sale of one
// article). Gives their ids. The server need not be running.
std::vector<long long> seedInvoices(const DataFolder &data, const std::string &companyIfu,
                                    const std::vector<std::string> &statuses,
                                    const Json &request = nullptr);

// One invoice for seedDetailedInvoices: a sale of one article unless said otherwise.
struct SeedInvoice
{
    std::string status = "awaiting_confirmation";
    std::string type = "FV";
    std::string createdAt = "2024-03-05T09:07:44Z";
    Json client = nullptr; // the envelope's "client", when not null
    std::string code;      // the confirmation's MECeF/DGI code, when not empty
};

// Writes these invoices as seedInvoices does; gives their ids.
std::vector<long long> seedDetailedInvoices(const DataFolder &data, const std::string &companyIfu,
                                            const std::vector<SeedInvoice> &invoices);
