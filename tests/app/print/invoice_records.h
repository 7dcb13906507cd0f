#pragma once

#include "model/json.h"

// Stored invoices as the server's listing returns them, for the printout tests.

// A confirmed sale: seller, buyer with every field, two articles of group A (one with a code,
// one with a specific tax), a payment, the authority's figures and security elements.
Json confirmedSale();

// `count` articles named "Article 1" to "Article <count>", on an otherwise confirmed sale.
Json saleWithArticles(int count);
