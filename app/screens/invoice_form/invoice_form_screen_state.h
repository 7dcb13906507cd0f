#pragma once

#include "api/invoice_service.h"
#include "model/invoice_draft.h"
#include "model/json.h"
#include "services/invoice_form_service.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class Screen;

// The invoice form's state: the invoice being entered (its draft) and the submission workflow
// with the fields that tell where the invoice stands (busy, error box, last result, pending
// invoice). It owns the form's InvoiceService and emits `changed()` after every change.
//
// One invoice goes through these states, read from the fields:
//   editing      no result, nothing pending                         normal actions
//   simulated    result "local_simulation", nothing pending         normal actions
//   pending      `pendingInvoiceId` (never empty), last action not
//                a local simulation                                 confirm (when `canConfirm`)
//                                                                   and cancel
//   confirmed    result of the confirmation, nothing pending        normal actions
//   cancelled    result "cancelled", nothing pending                normal actions
// A failure leaves the state as it was and shows the error box. A confirmation refused by the
// server ("error") leaves the invoice pending, confirmable again.
class InvoiceFormScreenState : public QObject
{
    Q_OBJECT

public:
    // Evaluates every field rule of the form at once and shows each failing rule's message
    // under its field; true when all pass.
    using FormKey = std::function<bool()>;

    // The action codes kept in `lastAction`.
    static inline const QString simulate = QStringLiteral("simulate");
    static inline const QString prepareLiveConfirm = QStringLiteral("prepare_live_confirm");
    static inline const QString prepareLiveCancel = QStringLiteral("prepare_live_cancel");
    static inline const QString cancelPending = QStringLiteral("cancel_pending");
    static inline const QString confirmLive = QStringLiteral("confirm_live");

    // `user` is the session's user record: the draft takes the seller's IFU and the operator
    // from it, and the confirmation dialog names its company's environment. A credit note may
    // start from `creditedInvoice`, the stored sale that it corrects (see
    // InvoiceDraft::fillCreditNoteOf); null for an empty form.
    InvoiceFormScreenState(Screen *screen, const QString &invoiceType, const Json &user,
                           const QString &apiBaseUrl, const std::optional<QString> &token,
                           const Json &creditedInvoice = Json());

    // Without a form key every rule passes.
    void setFormKey(FormKey formKey) { m_formKey = std::move(formKey); }

    const QString &invoiceType() const { return m_invoiceType; }
    bool isCreditNote() const;

    InvoiceDraft &draft() { return m_draft; }
    const InvoiceDraft &draft() const { return m_draft; }

    // The draft's operations, each followed by `changed()`.
    void addItem();
    void addPayment();
    void removeItem(int index);
    void removePayment(int index);
    void calculateTotal();
    void setAibGroup(const QString &value);
    void setTaxGroup(int item, const QString &value);
    void setPaymentType(int payment, const QString &value);
    void fillClient(const Json &clientRecord);
    // Opens the client directory as a picker on top of the form; a client picked there
    // replaces the four buyer texts.
    QCoro::Task<> selectSavedClient();

    bool loading() const { return m_loading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const std::optional<Json> &result() const { return m_result; }
    // Grows each time `result` is replaced or cleared, so that the card is rebuilt only then.
    int resultRevision() const { return m_resultRevision; }
    const std::optional<QString> &lastAction() const { return m_lastAction; }
    const std::optional<QString> &pendingInvoiceId() const { return m_pendingInvoiceId; }
    const std::optional<qint64> &dgiTotal() const { return m_dgiTotal; }
    bool canConfirm() const { return m_canConfirm; }
    // The pending invoice's actions (confirm, cancel) instead of the normal ones.
    bool showsPendingActions() const;

    // The workflow. Each runs on the UI thread and catches its own failures.
    QCoro::Task<> handleSimulate();
    QCoro::Task<> handlePrepareLiveConfirm();
    QCoro::Task<> handlePrepareLiveCancel();
    QCoro::Task<> confirmLiveWithDialog();
    QCoro::Task<> handleConfirmLive();
    QCoro::Task<> handleCancelPending();

    // Releases the draft and closes the service: a request in flight ends and its outcome is
    // dropped.
    void close();

signals:
    void changed();
    // A local simulation succeeded.
    void simulationSucceeded();
    // The authority confirmed a credit note at `total`; `reference` is the code of the invoice
    // that it corrects, as it was sent.
    void creditNoteConfirmed(const QString &reference, qint64 total);

private:
    // The outcome of one guarded step: the result map, or why there is none.
    struct Attempt
    {
        Json result;
        std::optional<QString> failure;
    };

    // True while the state and its screen are still there after a wait. Static: after a wait,
    // nothing may be called on a state that may be gone.
    static bool stillOpen(const QPointer<InvoiceFormScreenState> &self);
    // Runs `step` (which may throw before it returns its task) and waits for it; a conversion
    // error, a service failure or any other failure becomes the attempt's failure text.
    static QCoro::Task<Attempt> attempt(std::function<QCoro::Task<Json>()> step);

    // Evaluates the rules and enters the busy state of a sending action; false when a rule
    // failed, and then nothing has changed.
    bool beginSending(const QString &action);
    void enterBusyState(const QString &action, bool clearResult);
    void showResult(Json result);
    // Ends the busy state with the error box showing `text`.
    void showFailure(const QString &text);
    // Submits the draft with a new idempotency key; throws ConversionError before sending
    // when a row does not convert.
    QCoro::Task<Json> submit() const;

    QPointer<Screen> m_screen;
    const QString m_invoiceType;
    const Json m_user;
    InvoiceDraft m_draft;
    InvoiceService m_invoiceService;
    InvoiceFormService m_formService;
    FormKey m_formKey;

    bool m_loading = false;
    std::optional<QString> m_errorMessage;
    std::optional<Json> m_result;
    int m_resultRevision = 0;
    std::optional<QString> m_lastAction;
    std::optional<QString> m_pendingInvoiceId;
    std::optional<qint64> m_dgiTotal;
    // The reference that the pending credit note was sent with.
    QString m_pendingReference;
    bool m_canConfirm = false;
};
