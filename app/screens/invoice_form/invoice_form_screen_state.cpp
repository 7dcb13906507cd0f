/*
 * Backs the invoice form with the draft being typed and the submission workflow: local simulation,
 * preparation, confirmation, cancellation, and a test that prepares and then cancels. Setters
 * change the draft and emit `changed`. A sending handler enters the busy state, runs its request
 * through `attempt`, checks with `stillOpen` after each wait that the form is still there, then
 * publishes a result or a failure. A preparation leaves the pending id, the authority's total and
 * the confirm flag, which confirmation and cancellation rely on, so one must have succeeded first.
 */
#include "screens/invoice_form/invoice_form_screen_state.h"

#include "api/failures.h"
#include "model/invoice_type.h"
#include "screens/clients/client_management_screen.h"
#include "screens/invoice_form/pending_invoice_actions.h"
#include "ui/navigator.h"
#include "ui/screen.h"

namespace {

const QString simulationPrefix = QStringLiteral("Erreur lors de la simulation: ");
const QString preparationPrefix = QStringLiteral("Erreur lors de la préparation: ");
const QString liveTestPrefix = QStringLiteral("Erreur: ");

// An answer without a status gives an empty text, which matches none of the statuses compared in
// this file.
QString statusOf(const Json &result) { return jsonString(result, "status").value_or(QString()); }

// A preparation that left an invoice waiting at the authority for a confirmation or a
// cancellation.
bool leftPending(const Json &result)
{
    // "total_mismatch" counts as pending because the invoice can still be cancelled, although
    // `handlePrepareLiveConfirm` lets only "awaiting_confirmation" be confirmed.
    const QString status = statusOf(result);
    return status == QStringLiteral("awaiting_confirmation")
        || status == QStringLiteral("total_mismatch");
}

// The member turned into text, or nothing when it is missing or null.
std::optional<QString> textMember(const Json &object, const char *key)
{
    if (jsonMember(object, key).is_null())
        return std::nullopt;
    return jsonMemberText(object, key);
}

} // namespace

// The screen is the QObject parent, so it destroys this state along with itself. `m_formService`
// is built on `m_invoiceService`, which therefore has to be constructed before it.
InvoiceFormScreenState::InvoiceFormScreenState(Screen *screen, const QString &invoiceType,
                                               const Json &user, const QString &apiBaseUrl,
                                               const std::optional<QString> &token,
                                               const Json &creditedInvoice)
    : QObject(screen), m_screen(screen), m_invoiceType(invoiceType), m_user(user), m_draft(user),
      m_invoiceService(apiBaseUrl, token), m_formService(m_invoiceService)
{
    if (creditedInvoice.is_object())
        m_draft.fillCreditNoteOf(creditedInvoice);
    // Comes after the credit note is filled in, so that the first total shown already counts the
    // articles taken from the sale.
    m_draft.calculateTotal();
}

// The leading `::` is needed: without it the name would resolve to this member, which takes no
// argument, and not to the free function.
bool InvoiceFormScreenState::isCreditNote() const { return ::isCreditNote(m_invoiceType); }

void InvoiceFormScreenState::addItem()
{
    m_draft.addItem();
    emit changed();
}

void InvoiceFormScreenState::addPayment()
{
    m_draft.addPayment();
    emit changed();
}

void InvoiceFormScreenState::removeItem(int index)
{
    if (m_draft.removeItem(index))
        emit changed();
}

void InvoiceFormScreenState::removePayment(int index)
{
    if (m_draft.removePayment(index))
        emit changed();
}

void InvoiceFormScreenState::calculateTotal()
{
    m_draft.calculateTotal();
    emit changed();
}

void InvoiceFormScreenState::setAibGroup(const QString &value)
{
    m_draft.aibGroup = value;
    emit changed();
}

void InvoiceFormScreenState::setTaxGroup(int item, const QString &value)
{
    m_draft.item(item).taxGroup = value;
    emit changed();
}

void InvoiceFormScreenState::setPaymentType(int payment, const QString &value)
{
    m_draft.payment(payment).type = value;
    emit changed();
}

void InvoiceFormScreenState::fillClient(const Json &clientRecord)
{
    m_draft.fillClient(clientRecord);
    emit changed();
}

// Opens the client directory and suspends until it returns. Leaving it without a choice, or with
// something other than an object, keeps the buyer fields as they are. Without a navigator or a
// token nothing opens.
QCoro::Task<> InvoiceFormScreenState::selectSavedClient()
{
    Navigator *navigator = Navigator::of(m_screen);
    const std::optional<QString> &token = m_invoiceService.token();
    if (!navigator || !token)
        co_return;
    const QPointer<InvoiceFormScreenState> self(this);
    // The task is named before being awaited for the GCC 12 reason given in `attempt`; the other
    // handlers follow the same pattern.
    QCoro::Task<std::optional<Json>> picking = navigator->pushForResult(
        new ClientManagementScreen(m_invoiceService.baseUrl(), *token, true));
    const std::optional<Json> picked = co_await std::move(picking);
    if (!picked || !picked->is_object() || !stillOpen(self))
        co_return;
    fillClient(*picked);
}

// `enterBusyState` records the action before it emits, so the buttons switch as soon as a
// simulation starts. The pending id is not dropped by it: the next action other than a simulation
// brings the pending buttons back if the id is still set.
bool InvoiceFormScreenState::showsPendingActions() const
{
    // After a local simulation the normal actions come back, even with an invoice pending.
    return m_pendingInvoiceId && m_lastAction != simulate;
}

void InvoiceFormScreenState::close()
{
    m_draft.dispose();
    m_invoiceService.close();
}

bool InvoiceFormScreenState::stillOpen(const QPointer<InvoiceFormScreenState> &self)
{
    // The null test must come first: `m_screen` is read from the object, which may have been
    // destroyed while a handler was suspended.
    return self && stillShown(self->m_screen);
}

// Turns a thrown std::exception into a value, so that handlers have a single failure path.
// `step()` is called inside the try, which also catches what it throws before any request exists.
// After the wait only locals are used; checking that the form is still open is left to the caller.
QCoro::Task<InvoiceFormScreenState::Attempt>
InvoiceFormScreenState::attempt(std::function<QCoro::Task<Json>()> step)
{
    Attempt outcome;
    try {
        // Named first: GCC 12 may destroy temporaries of a co_await expression twice.
        QCoro::Task<Json> running = step();
        outcome.result = co_await std::move(running);
    } catch (const std::exception &error) {
        // A row that does not convert says why in its message, as a service failure does.
        outcome.failure = failureText(error);
    }
    co_return outcome;
}

// A form check that refuses stops the action before any state changes, so the previous result and
// pending invoice stay. With no check installed the action goes ahead. Confirming and cancelling
// skip this, as they act on an invoice already sent.
bool InvoiceFormScreenState::beginSending(const QString &action)
{
    if (m_formKey && !m_formKey())
        return false;
    enterBusyState(action, true);
    return true;
}

// With `clearResult` false the earlier result stays visible while the pending invoice is confirmed
// or cancelled. The revision moves whenever the result is replaced or removed, so a change can be
// noticed without comparing contents.
void InvoiceFormScreenState::enterBusyState(const QString &action, bool clearResult)
{
    m_loading = true;
    m_errorMessage.reset();
    if (clearResult && m_result) {
        m_result.reset();
        ++m_resultRevision;
    }
    m_lastAction = action;
    emit changed();
}

// Does not emit `changed`, unlike `showFailure`: the caller emits it once the pending fields and
// the result agree. Before `showFailure`, those fields must already be set.
void InvoiceFormScreenState::showResult(Json result)
{
    m_loading = false;
    m_result = std::move(result);
    ++m_resultRevision;
}

void InvoiceFormScreenState::showFailure(const QString &text)
{
    m_loading = false;
    m_errorMessage = text;
    emit changed();
}

// Must be called from within an `attempt` step, since a row that does not convert throws here,
// before there is a task to await. The reference is passed for credit notes only, whatever the
// draft holds.
QCoro::Task<Json> InvoiceFormScreenState::submit() const
{
    // Everything is read from the draft before the request leaves: what is sent is what the
    // fields held when the action started.
    Json items = m_draft.itemMaps();
    Json payments = m_draft.paymentPayload();
    return m_invoiceService.prepareLiveConfirm(
        m_draft.aib(), m_draft.clientPayload(), m_invoiceService.generateIdempotencyKey(),
        m_draft.sellerIfu, m_invoiceType, std::move(items), m_draft.operatorName,
        std::move(payments),
        isCreditNote() ? std::optional<QString>(m_draft.reference) : std::nullopt);
}

QCoro::Task<> InvoiceFormScreenState::handleSimulate()
{
    if (!beginSending(simulate))
        co_return;
    const QPointer<InvoiceFormScreenState> self(this);
    QCoro::Task<Attempt> simulating = attempt([this] {
        Json items = m_draft.itemMaps();
        Json payments = m_draft.paymentPayload();
        return m_formService.validateForm(
            m_draft.sellerIfu, std::move(items), m_draft.operatorName, std::move(payments),
            isCreditNote() ? std::optional<QString>(m_draft.reference) : std::nullopt,
            getInvoiceTypeEnum(m_invoiceType));
    });
    Attempt outcome = co_await std::move(simulating);
    if (!stillOpen(self))
        co_return;
    if (outcome.failure) {
        showFailure(simulationPrefix + *outcome.failure);
        co_return;
    }

    // Read before the result is moved away on the next line, after which `outcome.result` can no
    // longer be relied on.
    const bool simulated = statusOf(outcome.result) == QStringLiteral("local_simulation");
    showResult(std::move(outcome.result));
    emit changed();
    if (simulated)
        emit simulationSucceeded();
}

QCoro::Task<> InvoiceFormScreenState::handlePrepareLiveConfirm()
{
    if (!beginSending(prepareLiveConfirm))
        co_return;
    const QPointer<InvoiceFormScreenState> self(this);
    // Copied before the wait because the field may be edited meanwhile; `creditNoteConfirmed`
    // later has to report the reference that was sent.
    const QString reference = m_draft.reference;
    QCoro::Task<Attempt> preparing = attempt([this] { return submit(); });
    Attempt outcome = co_await std::move(preparing);
    if (!stillOpen(self))
        co_return;
    if (outcome.failure) {
        showFailure(preparationPrefix + *outcome.failure);
        co_return;
    }

    // An answer without an id leaves nothing that could be confirmed or cancelled.
    const QString id = jsonMemberText(outcome.result, "invoiceId");
    if (leftPending(outcome.result) && !id.isEmpty()) {
        m_pendingInvoiceId = id;
        m_pendingReference = reference;
        m_dgiTotal = jsonInteger(jsonMember(outcome.result, "dgiTotal"));
        // For example, "awaiting_confirmation" with a `dgiTotal` of 11800 can be confirmed;
        // "total_mismatch" with the same total, or "awaiting_confirmation" without a readable
        // total, can only be cancelled.
        m_canConfirm = statusOf(outcome.result) == QStringLiteral("awaiting_confirmation")
            && m_dgiTotal.has_value();
    }
    showResult(std::move(outcome.result));
    emit changed();
}

// Runs two requests in a row: the same submission as a preparation, then, if it left an invoice
// pending, its immediate cancellation. The confirm flag ends up false whenever an answer or a
// failed cancellation is recorded, so a test invoice that stays pending can only be cancelled.
QCoro::Task<> InvoiceFormScreenState::handlePrepareLiveCancel()
{
    if (!beginSending(prepareLiveCancel))
        co_return;
    const QPointer<InvoiceFormScreenState> self(this);
    QCoro::Task<Attempt> preparing = attempt([this] { return submit(); });
    const Attempt prepared = co_await std::move(preparing);
    if (!stillOpen(self))
        co_return;
    if (prepared.failure) {
        showFailure(liveTestPrefix + *prepared.failure);
        co_return;
    }

    const std::optional<QString> id = textMember(prepared.result, "invoiceId");
    const std::optional<qint64> dgiTotal = jsonInteger(jsonMember(prepared.result, "dgiTotal"));
    // Starts as a copy of the preparation's answer, which is what gets shown when there was
    // nothing to cancel.
    Json shown = prepared.result;
    if (id && !id->isEmpty() && leftPending(prepared.result)) {
        QCoro::Task<Attempt> cancelling =
            attempt([this, id = *id] { return m_invoiceService.cancelPending(id); });
        Attempt cancelled = co_await std::move(cancelling);
        if (!stillOpen(self))
            co_return;
        if (cancelled.failure) {
            // The test invoice is still waiting at the authority: keep it here, so that it can
            // still be cancelled from this screen.
            m_pendingInvoiceId = id;
            m_dgiTotal = dgiTotal;
            m_canConfirm = false;
            showFailure(liveTestPrefix + *cancelled.failure);
            co_return;
        }
        shown = std::move(cancelled.result);
        // Members are written into `shown` below, so an answer of another kind becomes an empty
        // object; its empty status then leads to the "à vérifier" message.
        if (!shown.is_object())
            shown = Json::object();
        const bool done = statusOf(shown) == QStringLiteral("cancelled");
        // Built before "message" is overwritten, because the second wording includes the server's
        // own text.
        const QString message = done
            ? QStringLiteral("Demande de test DGI annulée.")
            : QStringLiteral("Annulation à vérifier : ") + jsonMemberText(shown, "message");
        shown["invoiceId"] = toUtf8(*id);
        shown["message"] = toUtf8(message);
    }

    // An "error" answer that comes with an id keeps that invoice cancellable, whether the
    // preparation or the cancellation gave it. With id "42", "error" leaves "42" pending, while
    // "cancelled" clears it.
    if (statusOf(shown) == QStringLiteral("error") && id && !id->isEmpty()) {
        m_pendingInvoiceId = id;
        m_dgiTotal = dgiTotal;
    } else {
        m_pendingInvoiceId.reset();
        m_dgiTotal.reset();
    }
    m_canConfirm = false;
    showResult(std::move(shown));
    emit changed();
}

QCoro::Task<> InvoiceFormScreenState::confirmLiveWithDialog()
{
    if (!m_dgiTotal)
        co_return;
    const QPointer<InvoiceFormScreenState> self(this);
    QCoro::Task<std::optional<bool>> asking =
        askDefinitiveConfirmation(m_screen, m_user, *m_dgiTotal);
    const std::optional<bool> answer = co_await std::move(asking);
    // A dialog closed without an answer gives an empty optional, which also differs from `true`,
    // so only an explicit yes continues. `handleConfirmLive` then tests the pending fields again,
    // as they may have changed while the dialog was open.
    if (answer != true || !stillOpen(self))
        co_return;
    QCoro::Task<> confirming = handleConfirmLive();
    co_await std::move(confirming);
}

QCoro::Task<> InvoiceFormScreenState::handleConfirmLive()
{
    if (!m_pendingInvoiceId || !m_canConfirm || !m_dgiTotal)
        co_return;
    enterBusyState(confirmLive, false);
    const QPointer<InvoiceFormScreenState> self(this);
    // The total confirmed is the authority's own figure, not the local one.
    const qint64 total = *m_dgiTotal;
    // The id and the total are captured by value, so the request does not depend on members that
    // may change during the wait.
    QCoro::Task<Attempt> confirming = attempt([this, id = *m_pendingInvoiceId, total] {
        return m_invoiceService.confirmLive(id, total);
    });
    Attempt outcome = co_await std::move(confirming);
    if (!stillOpen(self))
        co_return;
    if (outcome.failure) {
        showFailure(confirmationFailure(*outcome.failure));
        co_return;
    }

    // A refused confirmation leaves the invoice waiting at the authority: it stays pending here,
    // so that it can be confirmed again or cancelled; the server decides.
    const QString status = statusOf(outcome.result);
    if (status != QStringLiteral("error")) {
        m_pendingInvoiceId.reset();
        m_dgiTotal.reset();
        m_canConfirm = false;
    }
    showResult(std::move(outcome.result));
    emit changed();
    // Emitted last, once the state is settled. It uses the local `total`, since `m_dgiTotal` has
    // just been reset, and the reference kept from the preparation.
    if (status == QStringLiteral("confirmed") && isCreditNote())
        emit creditNoteConfirmed(m_pendingReference, total);
}

// Needs only a pending id, not the confirm flag, so an invoice whose total did not match can be
// cancelled too.
QCoro::Task<> InvoiceFormScreenState::handleCancelPending()
{
    if (!m_pendingInvoiceId)
        co_return;
    enterBusyState(cancelPending, false);
    const QPointer<InvoiceFormScreenState> self(this);
    QCoro::Task<Attempt> cancelling =
        attempt([this, id = *m_pendingInvoiceId] { return m_invoiceService.cancelPending(id); });
    Attempt outcome = co_await std::move(cancelling);
    if (!stillOpen(self))
        co_return;
    if (outcome.failure) {
        showFailure(cancellationFailure(*outcome.failure));
        co_return;
    }

    // Any other status keeps the id, so the cancellation can be tried again. Confirming is ruled
    // out after any answer, whereas a failed request returns earlier and leaves the flag as it
    // was.
    if (statusOf(outcome.result) == QStringLiteral("cancelled")) {
        m_pendingInvoiceId.reset();
        m_dgiTotal.reset();
    }
    m_canConfirm = false;
    showResult(std::move(outcome.result));
    emit changed();
}
