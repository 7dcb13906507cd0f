#pragma once

#include "api/invoice_service.h"
#include "model/json.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

class Screen;

// The invoice detail's state: the record shown (the one it was opened with, then each record
// that the server answers to an action on it), the action running and why the last one failed.
// It owns the detail's InvoiceService and emits `changed()` after every change.
//
// What can be done depends on the record's status: an invoice that waits at the authority can be
// confirmed for good or cancelled, an action whose outcome is in doubt can be asked again (the
// server settles it with the authority), and a confirmed sale can be credited.
class InvoiceDetailScreenState : public QObject
{
    Q_OBJECT

public:
    enum class Action { confirm, cancel, verifyConfirmation, verifyCancellation };

    // `user` is the session's user record: the confirmation names its company's environment, and
    // a credit note starts from it.
    InvoiceDetailScreenState(Screen *screen, Json invoice, Json user, const QString &apiBaseUrl,
                             const QString &token);

    const Json &invoice() const { return m_invoice; }
    // Grows each time the record shown is replaced.
    int invoiceRevision() const { return m_invoiceRevision; }
    const Json &user() const { return m_user; }
    const QString &apiBaseUrl() const { return m_service.baseUrl(); }
    const std::optional<QString> &token() const { return m_service.token(); }

    // The actions offered for the record shown, in the order they are shown.
    std::vector<Action> actions() const;
    // Whether the record shown is a confirmed sale ("FV" or "EV"), which credit notes correct.
    bool isConfirmedSale() const;
    // Whether a credit note can be made of the record shown: a confirmed sale with something
    // left to credit (or no figure saying what is left).
    bool canCreateCreditNote() const;

    std::optional<Action> running() const { return m_running; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }

    // Asks first (the definitive confirmation's dialog), then confirms at the authority's total.
    QCoro::Task<> confirmWithDialog();
    // Asks first, then cancels the request that waits at the authority.
    QCoro::Task<> cancelWithDialog();
    QCoro::Task<> run(Action action);

    // A credit note of this invoice was confirmed at `total`: the record shown counts it in its
    // "creditedTotal", as the server does. A credit note of another invoice changes nothing.
    void countCreditNote(const QString &reference, qint64 total);

    // Closes the service: a request in flight ends and its outcome is dropped.
    void close();

signals:
    void changed();
    // The record shown was replaced by `record`.
    void invoiceChanged(const Json &record);

private:
    // True while the state and its screen are still there after a wait. Static: after a wait,
    // nothing may be called on a state that may be gone.
    static bool stillOpen(const QPointer<InvoiceDetailScreenState> &self);
    // "dgiTotal" when it is an integer: the total that a confirmation sends.
    std::optional<qint64> dgiTotal() const;
    void replaceInvoice(Json record);

    QPointer<Screen> m_screen;
    Json m_invoice;
    int m_invoiceRevision = 0;
    const Json m_user;
    InvoiceService m_service;
    std::optional<Action> m_running;
    std::optional<QString> m_errorMessage;
};
