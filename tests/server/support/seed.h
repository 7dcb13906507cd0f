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
