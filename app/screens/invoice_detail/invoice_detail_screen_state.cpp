/*
 * Works out what may be done with a stored invoice and carries it out. The offer is derived from
 * the record's id, status and total; the dialog coroutines ask first and then go through run(),
 * which checks the offer again, sends one request and either replaces the record or keeps an error
 * text. The running action is held from the sending until the answer is handled, and refuses a
 * second one meanwhile. After a wait, a QPointer check comes before members are touched, since the
 * screen may have closed.
 */
#include "screens/invoice_detail/invoice_detail_screen_state.h"

#include "api/failures.h"
#include "model/invoice_record.h"
#include "model/invoice_type.h"
#include "screens/invoice_form/pending_invoice_actions.h"
#include "ui/dialogs.h"
#include "ui/screen.h"

#include <algorithm>

using namespace invoiceRecord;

InvoiceDetailScreenState::InvoiceDetailScreenState(Screen *screen, Json invoice, Json user,
                                                   const QString &apiBaseUrl, const QString &token)
    : QObject(screen), m_screen(screen), m_invoice(std::move(invoice)), m_user(std::move(user)),
      m_service(apiBaseUrl, token)
{}

void InvoiceDetailScreenState::close() { m_service.close(); }

bool InvoiceDetailScreenState::stillOpen(const QPointer<InvoiceDetailScreenState> &self)
{
    return self && stillShown(self->m_screen);
}

std::optional<qint64> InvoiceDetailScreenState::dgiTotal() const
{
    return jsonInteger(jsonMember(m_invoice, "dgiTotal"));
}

std::vector<InvoiceDetailScreenState::Action> InvoiceDetailScreenState::actions() const
{
    // A request names the invoice by its id, so a record without one offers nothing. run() relies
    // on this when it dereferences the id.
    if (text(m_invoice, "id").value_or(QString()).isEmpty())
        return {};
    // A confirmation is sent at the authority's total, which the record must hold.
    const bool confirmable = dgiTotal().has_value();
    const QString state = status(m_invoice);
    if (state == u"awaiting_confirmation") {
        if (confirmable)
            return {Action::confirm, Action::cancel};
        return {Action::cancel};
    }
    if (state == u"total_mismatch")
        return {Action::cancel};
    // Asking a doubtful confirmation again also sends the total, so without an integer total this
    // status falls through to the empty list.
    if ((state == u"confirming" || state == u"confirmation_uncertain") && confirmable)
        return {Action::verifyConfirmation};
    // A cancellation sends the id alone, so the total plays no part here.
    if (state == u"cancellation_uncertain")
        return {Action::verifyCancellation};
    return {};
}

bool InvoiceDetailScreenState::isConfirmedSale() const
{
    return status(m_invoice) == u"confirmed"
        && creditNoteTypeOf(text(m_invoice, "type").value_or(QString())).has_value();
}

bool InvoiceDetailScreenState::canCreateCreditNote() const
{
    if (!isConfirmedSale())
        return false;
    const std::optional<Json> remaining = remainingToCredit(m_invoice);
    return !remaining || remaining->get<double>() > 0;
}

QCoro::Task<> InvoiceDetailScreenState::confirmWithDialog()
{
    const std::optional<qint64> total = dgiTotal();
    // This check spares a pointless question. It does not hold the action: nothing is marked as
    // running while the dialog is open, which is why run() checks again.
    if (m_running || !total)
        co_return;
    const QPointer<InvoiceDetailScreenState> self(this);
    QCoro::Task<std::optional<bool>> asking = askDefinitiveConfirmation(m_screen, m_user, *total);
    const std::optional<bool> answer = co_await std::move(asking);
    // An empty answer and a plain "no" both end here; just an explicit true goes on.
    if (answer != true || !stillOpen(self))
        co_return;
    QCoro::Task<> confirming = run(Action::confirm);
    co_await std::move(confirming);
}

QCoro::Task<> InvoiceDetailScreenState::cancelWithDialog()
{
    if (m_running)
        co_return;
    const QPointer<InvoiceDetailScreenState> self(this);
    QCoro::Task<std::optional<bool>> asking =
        askConfirmation(m_screen,
                        {QStringLiteral("Annuler la demande ?"),
                         QStringLiteral("La demande en attente auprès de la DGI sera annulée : la "
                                        "facture ne pourra plus être confirmée."),
                         QStringLiteral("Retour"), QStringLiteral("Annuler la demande"),
                         QStringLiteral("cancel-request-dialog-button")});
    const std::optional<bool> answer = co_await std::move(asking);
    if (answer != true || !stillOpen(self))
        co_return;
    QCoro::Task<> cancelling = run(Action::cancel);
    co_await std::move(cancelling);
}

QCoro::Task<> InvoiceDetailScreenState::run(Action action)
{
    // Computed at the moment of sending, because the record may have been replaced while a dialog
    // was waiting for its answer.
    const std::vector<Action> offered = actions();
    if (m_running || std::find(offered.begin(), offered.end(), action) == offered.end())
        co_return;
    // Dereferenced without a test: a non-empty offer implies an id, and the two confirming actions
    // are offered with an integer total, which covers *total below.
    const QString id = *text(m_invoice, "id");
    const bool confirming = action == Action::confirm || action == Action::verifyConfirmation;
    const std::optional<qint64> total = dgiTotal();
    // Set before changed() is emitted, so that listeners already see the action as running and the
    // old error gone.
    m_running = action;
    m_errorMessage.reset();
    emit changed();

    const QPointer<InvoiceDetailScreenState> self(this);
    Json result;
    // The outcome stays in locals until stillOpen() has passed; writing a member from the catch
    // block could touch a deleted state.
    std::optional<QString> failure;
    try {
        // Named: GCC 12 may destroy temporaries of a co_await expression twice.
        QCoro::Task<Json> sending = confirming ? m_service.confirmStoredInvoice(id, *total)
                                               : m_service.cancelStoredInvoice(id);
        result = co_await std::move(sending);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!stillOpen(self))
        co_return;

    // Cleared before the record is replaced, so that a listener of invoiceChanged() finds no
    // action running.
    m_running.reset();
    if (failure)
        m_errorMessage = confirming ? confirmationFailure(*failure) : cancellationFailure(*failure);
    else if (jsonString(result, "status") != QStringLiteral("success"))
        m_errorMessage = jsonMemberText(result, "message");
    else
        replaceInvoice(jsonMember(result, "invoice"));
    emit changed();
}

void InvoiceDetailScreenState::countCreditNote(const QString &reference, qint64 total)
{
    const Json &credited = jsonMember(m_invoice, "creditedTotal");
    if (!credited.is_number()
        || reference != text(confirmation(m_invoice), "codeMECeFDGI").value_or(QString()))
        return;
    Json record = m_invoice;
    // An integer figure stays an integer: 1000 credited plus a note of 250 is stored as 1250. A
    // fractional 1000.5 takes the other branch and becomes 1250.5.
    if (const std::optional<qint64> whole = jsonInteger(credited))
        record["creditedTotal"] = *whole + total;
    else
        record["creditedTotal"] = credited.get<double>() + double(total);
    replaceInvoice(std::move(record));
    emit changed();
}

void InvoiceDetailScreenState::replaceInvoice(Json record)
{
    // The revision grows before the signal, so a listener that compares revisions sees the new
    // one. Emitting changed() is left to the callers, which do it once their other members are
    // settled.
    m_invoice = std::move(record);
    ++m_invoiceRevision;
    emit invoiceChanged(m_invoice);
}
