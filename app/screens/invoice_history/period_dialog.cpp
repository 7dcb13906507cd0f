/*
 * Builds a window-modal dialog with two linked date editors and suspends the calling coroutine
 * until it ends. The dialog's `finished` and `destroyed` signals both feed one `Completion`, which
 * the coroutine awaits, so each way out resumes the caller.
 */
#include "screens/invoice_history/period_dialog.h"

#include "ui/completion.h"
#include "ui/dialogs.h"
#include "ui/widgets.h"

#include <QDateEdit>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The dates that the server reads.
const QDate firstDate(1970, 1, 1);
const QDate lastDate(9998, 12, 31);

QDateEdit *dateEdit(const QString &label, const QString &objectName, QDate date, QWidget *parent)
{
    auto *edit = new QDateEdit(parent);
    edit->setObjectName(objectName);
    edit->setAccessibleName(label);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // Set before the date, so that a date outside the range is brought to its nearest bound; an
    // invalid date is ignored and leaves the editor's default.
    edit->setDateRange(firstDate, lastDate);
    edit->setDate(date);
    return edit;
}

} // namespace

QCoro::Task<std::optional<DatePeriod>> askPeriod(QWidget *parent, DatePeriod proposed)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("period-dialog"));
    dialog->setWindowTitle(QStringLiteral("Période"));
    dialog->setAccessibleName(dialog->windowTitle());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(360);

    auto *title = new QLabel(dialog->windowTitle(), dialog);
    title->setProperty("role", "dialogTitle");
    QDateEdit *from =
        dateEdit(QStringLiteral("Du"), QStringLiteral("period-from"), proposed.from, dialog);
    QDateEdit *to =
        dateEdit(QStringLiteral("Au"), QStringLiteral("period-to"), proposed.to, dialog);
    // Done once by hand, as `from` got its date before the connection below existed. Raising the
    // minimum also moves a date that falls under it: with "Au" at 31/03, setting "Du" to 10/04
    // takes "Au" to 10/04.
    to->setMinimumDate(from->date());
    QObject::connect(from, &QDateEdit::dateChanged, to, &QDateEdit::setMinimumDate);
    auto *dates = new QFormLayout;
    dates->addRow(QStringLiteral("Du"), from);
    dates->addRow(QStringLiteral("Au"), to);

    auto *cancel = makeDialogButton(QStringLiteral("Annuler"), ButtonVariant::text,
                                    QStringLiteral("period-cancel-button"), dialog);
    auto *apply = makeDialogButton(QStringLiteral("Appliquer"), ButtonVariant::filled,
                                   QStringLiteral("period-apply-button"), dialog);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(apply, &QPushButton::clicked, dialog, &QDialog::accept);
    QVBoxLayout *layout = makeDialogColumn(dialog, title);
    layout->addLayout(dates);
    layout->addLayout(makeDialogButtonRow(cancel, apply));

    Completion<DatePeriod> answer;
    // The editors can still be read here: deletion on close is deferred to the event loop.
    QObject::connect(dialog, &QDialog::finished, dialog, [answer, from, to](int code) {
        answer.complete(code == QDialog::Accepted
                            ? std::optional(DatePeriod{from->date(), to->date()})
                            : std::nullopt);
    });
    // Covers a dialog destroyed with its parent, which emits no `finished` and would leave the
    // caller waiting. It also runs after a normal end, so the first completion must be the one
    // that counts.
    QObject::connect(dialog, &QObject::destroyed, [answer] { answer.complete(std::nullopt); });
    dialog->open();
    apply->setFocus();
    co_return co_await answer;
}
