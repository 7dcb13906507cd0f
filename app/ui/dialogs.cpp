/*
 * Builds modal dialogs from a few shared pieces and turns the way one closes into an awaited
 * answer. askConfirmation builds the dialog, ties its end to a Completion, opens it and suspends
 * until that Completion is filled. The buttons close the dialog with result codes, which are
 * mapped to true, false or nothing. The dialog deletes itself, so the coroutine doesn't touch it
 * after opening it.
 */
#include "ui/dialogs.h"

#include "ui/completion.h"
#include "ui/widgets.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Escape and the window's close button end a QDialog with Rejected, which is 0. Cancelling
// therefore has its own code, 2, so that pressing the button can be told from dismissing the
// dialog.
enum DialogAnswer { dismissed = QDialog::Rejected, confirmed = 1, cancelled = 2 };

QDialog *buildConfirmationDialog(QWidget *parent, const ConfirmationRequest &request)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("confirmation-dialog"));
    dialog->setWindowTitle(request.title);
    dialog->setAccessibleName(request.title);
    // Closing the dialog, also through done(), deletes it, so no caller has to keep or free the
    // pointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(360);

    auto *title = new QLabel(request.title, dialog);
    title->setProperty("role", "dialogTitle");
    auto *text = new QLabel(request.text, dialog);
    text->setWordWrap(true);

    auto *cancel = makeDialogButton(request.cancelText, ButtonVariant::text,
                                    QStringLiteral("dialog-cancel-button"), dialog);
    auto *confirm = makeDialogButton(request.confirmText, ButtonVariant::filled,
                                     request.confirmObjectName, dialog);
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(cancelled); });
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog] { dialog->done(confirmed); });

    QVBoxLayout *layout = makeDialogColumn(dialog, title);
    layout->addWidget(text);
    layout->addLayout(makeDialogButtonRow(cancel, confirm));
    return dialog;
}

} // namespace

QPushButton *makeDialogButton(const QString &text, ButtonVariant variant, const QString &objectName,
                              QWidget *dialog)
{
    QPushButton *button = makeButton(text, variant, objectName, dialog);
    button->setAutoDefault(true);
    return button;
}

// The layout is installed on the dialog by its constructor, so the dialog owns it.
QVBoxLayout *makeDialogColumn(QDialog *dialog, QWidget *heading)
{
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    layout->addWidget(heading);
    return layout;
}

// The row has no parent yet; it gets one when the caller adds it to the dialog's layout. The
// stretch takes the spare width and pushes both buttons to the right.
QHBoxLayout *makeDialogButtonRow(QPushButton *cancel, QPushButton *confirm)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    return buttons;
}

// The request is taken by value, so the coroutine frame holds its own copy while it is suspended.
QCoro::Task<std::optional<bool>> askConfirmation(QWidget *parent, ConfirmationRequest request)
{
    QDialog *dialog = buildConfirmationDialog(parent, request);
    Completion<bool> answer;
    // The lambda's copy of the Completion shares its state with the one awaited below, so the
    // answer set here reaches the waiter.
    QObject::connect(dialog, &QDialog::finished, [answer](int code) {
        answer.complete(code == confirmed       ? std::optional(true)
                            : code == cancelled ? std::optional(false)
                                                : std::nullopt);
    });
    // A dialog destroyed with its parent may never report a result, and the waiter would then
    // hang. After a normal close this second call changes nothing, since only the first one
    // counts.
    QObject::connect(dialog, &QObject::destroyed, [answer] { answer.complete(std::nullopt); });
    // Unlike exec(), open() returns at once, and the event loop goes on running while the answer
    // is awaited.
    dialog->open();
    co_return co_await answer;
}
