#pragma once

#include "model/json.h"
#include "ui/screen.h"

#include <QList>
#include <optional>

class ActionButton;
class ChoiceField;
class InvoiceFormScreenState;
class InvoiceItemCard;
class PaymentItemCard;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class TextField;
class TitleBar;

// The form on which the user fills in one invoice of a given type ("FV", "EV", "FA" or "EA")
// and sends it: the invoice's details, its articles with the running total, the buyer (typed
// or picked from the client directory), the payments and the operator, then the actions of the
// submission workflow with their result. Opened from the home screen; going back drops
// everything typed.
class InvoiceFormScreen : public Screen
{
    Q_OBJECT

public:
    InvoiceFormScreen(const QString &invoiceType, const Json &user, const QString &apiBaseUrl,
                      const std::optional<QString> &token, QWidget *parent = nullptr);
    // The form of the credit note that corrects `invoice`, a confirmed sale ("FV" or "EV") as the
    // server stores it: "FA" for an "FV", "EA" for an "EV", filled from the sale (see
    // InvoiceDraft::fillCreditNoteOf). Null for an invoice of another type.
    static InvoiceFormScreen *creditNoteOf(const Json &invoice, const Json &user,
                                           const QString &apiBaseUrl,
                                           const std::optional<QString> &token);

    InvoiceFormScreenState *state() const { return m_state; }

protected:
    void closeScreen() override;

private:
    InvoiceFormScreen(const QString &invoiceType, const Json &user, const QString &apiBaseUrl,
                      const std::optional<QString> &token, const Json &creditedInvoice,
                      QWidget *parent);

    QWidget *buildInvoiceSection();
    QWidget *buildArticleSection();
    QWidget *buildTotalPanel();
    QWidget *buildClientSection(bool withPicker);
    QWidget *buildPaymentSection();
    QWidget *buildOperatorSection();
    QWidget *buildActionButtons();

    // Evaluates every field rule of the form and shows the messages; true when all pass.
    bool checkRules();
    void redraw();
    // Keeps one card per row, in the rows' order, and reports whether any card came or went.
    bool syncItemCards();
    bool syncPaymentCards();
    void redrawResult();
    void redrawActions();
    // Tab goes through the controls in the order they appear.
    void updateTabOrder();

    InvoiceFormScreenState *m_state;
    TitleBar *m_titleBar = nullptr;
    QToolButton *m_jsonButton = nullptr;
    TextField *m_sellerIfu = nullptr;
    ChoiceField *m_aibGroup = nullptr;
    TextField *m_reference = nullptr;
    QVBoxLayout *m_itemList = nullptr;
    QList<InvoiceItemCard *> m_itemCards;
    QPushButton *m_addItem = nullptr;
    QLabel *m_total = nullptr;
    QPushButton *m_pickClient = nullptr;
    TextField *m_clientIfu = nullptr;
    TextField *m_clientName = nullptr;
    TextField *m_clientContact = nullptr;
    TextField *m_clientAddress = nullptr;
    QVBoxLayout *m_paymentList = nullptr;
    QList<PaymentItemCard *> m_paymentCards;
    QPushButton *m_addPayment = nullptr;
    TextField *m_operatorName = nullptr;
    QLabel *m_errorBox = nullptr;
    QVBoxLayout *m_resultSlot = nullptr;
    QWidget *m_resultCard = nullptr;
    int m_shownResultRevision = 0;
    QWidget *m_normalActions = nullptr;
    QWidget *m_pendingActions = nullptr;
    ActionButton *m_simulate = nullptr;
    ActionButton *m_prepare = nullptr;
    ActionButton *m_liveTest = nullptr;
    ActionButton *m_confirm = nullptr;
    ActionButton *m_cancelPending = nullptr;
};
