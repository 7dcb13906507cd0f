#include "api/invoice_service.h"
#include "services/invoice_form_service.h"

#include <QCoroTask>
#include <gtest/gtest.h>

namespace {

const QString ifu13 = QStringLiteral("3201234567890");
const QString reference24 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWX");

Json oneArticle()
{
    return Json::parse(R"([{"name":"Stylo","price":1500,"quantity":2.0,"taxGroup":"A"}])");
}

TEST(InvoiceFormService, ValidateFormRefusesInOrderOrHandsOverToTheLocalSimulation)
{
    // Nothing is sent: the simulation is local, so the service points nowhere.
    InvoiceService invoiceService(QStringLiteral("http://127.0.0.1:1"), std::nullopt);
    InvoiceFormService formService(invoiceService);

    const QString ifuRefusal =
        QStringLiteral(R"({"valid":false,"error":"L'IFU doit contenir exactement 13 chiffres"})");
    const QString itemsRefusal =
        QStringLiteral(R"({"valid":false,"error":"Au moins un article est requis"})");
    const QString referenceRefusal = QStringLiteral(
        R"({"valid":false,"error":"La référence de facture doit contenir 24 caractères"})");
    const struct
    {
        const char *name;
        QString ifu;
        Json items;
        std::optional<QString> reference;
        InvoiceType type;
        std::optional<QString> refusal; // nothing: the simulation's result
        std::string sentType;
        std::optional<QString> sentReference;
    } cases[] = {
        {"ifu of 12", QStringLiteral("320123456789"), oneArticle(), std::nullopt, InvoiceType::fv,
         ifuRefusal},
        {"ifu of 14", ifu13 + u'0', oneArticle(), std::nullopt, InvoiceType::fv, ifuRefusal},
        {"ifu first", QString(), Json::array(), std::nullopt, InvoiceType::fa, ifuRefusal},
        {"no article", ifu13, Json::array(), std::nullopt, InvoiceType::fv, itemsRefusal},
        {"articles before reference", ifu13, Json::array(), std::nullopt, InvoiceType::ea,
         itemsRefusal},
        {"FA reference of 23", ifu13, oneArticle(), reference24.left(23), InvoiceType::fa,
         referenceRefusal},
        {"EA without reference", ifu13, oneArticle(), std::nullopt, InvoiceType::ea,
         referenceRefusal},
        {"FA reference of 25", ifu13, oneArticle(), reference24 + u'Y', InvoiceType::fa,
         referenceRefusal},
        {"ifu of 13 letters", QStringLiteral("ABCDEFGHIJKLM"), oneArticle(), std::nullopt,
         InvoiceType::fv, std::nullopt, "FV", std::nullopt},
        {"FV drops a reference", ifu13, oneArticle(), reference24, InvoiceType::fv, std::nullopt,
         "FV", std::nullopt},
        {"EV drops a short one", ifu13, oneArticle(), QStringLiteral("x"), InvoiceType::ev,
         std::nullopt, "EV", std::nullopt},
        {"FA passes it on", ifu13, oneArticle(), reference24, InvoiceType::fa, std::nullopt, "FA",
         reference24},
        {"EA passes it on", ifu13, oneArticle(), reference24, InvoiceType::ea, std::nullopt, "EA",
         reference24},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The operator and the payments are not examined here.
        const Json result = QCoro::waitFor(formService.validateForm(
            c.ifu, c.items, QString(), Json::array({Json{{"name", "X"}}}), c.reference, c.type));
        if (c.refusal) {
            EXPECT_EQ(fromUtf8(result.dump()), *c.refusal);
            continue;
        }
        EXPECT_EQ(result.value("status", ""), "local_simulation");
        EXPECT_EQ(result.value("estimatedTotal", -1), 3000);
        const Json &payload = result["payload"];
        EXPECT_EQ(payload.value("type", ""), c.sentType);
        EXPECT_EQ(payload.value("ifu", ""), toUtf8(c.ifu));
        EXPECT_EQ(payload["items"], c.items);
        EXPECT_EQ(payload.contains("reference"), c.sentReference.has_value());
        if (c.sentReference)
            EXPECT_EQ(payload.value("reference", ""), toUtf8(*c.sentReference));
    }
}

} // namespace
