/*
 * Supplies the records that the printout tests start from: one complete confirmed sale parsed from
 * literal JSON, and a variant of it with generated articles. Each call returns a newly built
 * record, so a test can change its own without affecting another.
 */
#include "invoice_records.h"

Json confirmedSale()
{
    // The articles give 10000 x 1 + 900 x 2 + 50 = 11850, equal to both totals and to the payment.
    // The submission's 99999 matches nothing, so a printout that took its group amount from there
    // would show it.
    return Json::parse(R"({
        "id": 42,
        "type": "FV",
        "status": "confirmed",
        "createdAt": "2024-03-05T10:15:00",
        "confirmedAt": "2024-03-05T10:16:00",
        "companyName": "Société Démo SARL",
        "ifu": "3202301234567",
        "estimatedTotal": 11850,
        "dgiTotal": 11850,
        "request": {
            "items": [
                {"name": "Riz parfumé 25 kg", "code": "RIZ-25", "price": 10000,
                 "quantity": 1.0, "taxGroup": "A"},
                {"name": "Eau minérale", "price": 900, "quantity": 2, "taxGroup": "A",
                 "taxSpecific": 50}
            ],
            "payment": [{"name": "ESPECES", "amount": 11850}],
            "client": {"name": "Koffi Mensah", "ifu": "0202112345678", "address": "Cotonou",
                       "contact": "+229 97 00 00 00"},
            "operator": {"name": "Awa Diallo"}
        },
        "dgiResponses": {
            "submission": {"taa": 99999},
            "confirmation": {
                "codeMECeFDGI": "TEST-ABCD-EFGH-IJKL-MNOP-QRST",
                "counters": "12/12 FV",
                "nim": "TS01000123",
                "dateTime": "2024-03-05T09:07:44Z",
                "qrCode": "F;TS01000123;TESTABCDEFGHIJKLMNOPQRST;3202301234567;20240305090744"
            }
        }
    })");
}

Json saleWithArticles(int count)
{
    Json record = confirmedSale();
    Json items = Json::array();
    for (int i = 1; i <= count; ++i)
        items.push_back({{"name", "Article " + std::to_string(i)},
                         {"price", 100},
                         {"quantity", 1},
                         {"taxGroup", "B"}});
    // Only the articles change. The totals and the payment stay at 11850, whatever `count` x 100
    // comes to.
    record["request"]["items"] = items;
    return record;
}
