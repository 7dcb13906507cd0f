/*
 * Shows a form for one client and turns its closing into the result of a coroutine. The
 * constructor fills the fields from the record given, if there is one; the save button runs the
 * field rules, and only a form that passes them closes with the code for saving. The handler of
 * the finished signal then reads the fields into a new record while the dialog still exists. Any
 * other ending completes the answer with nothing.
 */
#include "screens/clients/client_edit_dialog.h"

#include "model/client_record.h"
#include "services/field_rules.h"
#include "ui/completion.h"
#include "ui/dialogs.h"
#include "ui/text_field.h"
#include "ui/widgets.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

class ClientEditDialog : public QDialog
{
public:
    // The fields are created in the initialiser list without a parent; adding them to the column
    // layout below gives them one.
    ClientEditDialog(QWidget *parent, const std::optional<Json> &client)
        : QDialog(parent), m_name(field(QStringLiteral("Nom *"), "name", client,
                                        QStringLiteral("client-name-field"))),
          m_ifu(field(QStringLiteral("IFU (13 chiffres)"), "ifu", client,
                      QStringLiteral("client-ifu-field"))),
          m_contact(field(QStringLiteral("Téléphone / contact"), "contact", client,
                          QStringLiteral("client-contact-field"))),
          m_address(field(QStringLiteral("Adresse"), "address", client,
                          QStringLiteral("client-address-field")))
    {
        const QString title =
            client ? QStringLiteral("Modifier le client") : QStringLiteral("Ajouter un client");
        setObjectName(QStringLiteral("client-edit-dialog"));
        setWindowTitle(title);
        setAccessibleName(title);
        setAttribute(Qt::WA_DeleteOnClose);
        setMinimumWidth(440);

        m_ifu->setMaxLength(13);
        // This only advises on-screen keyboards and does not itself filter letters typed or
        // pasted, so the value still goes through clientIfuRule() on saving.
        m_ifu->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);

        auto *heading = new QLabel(title, this);
        heading->setProperty("role", "dialogTitle");

        auto *fields = new QWidget;
        auto *column = new QVBoxLayout(fields);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        for (TextField *input : {m_name, m_ifu, m_contact, m_address})
            column->addWidget(input);
        // Takes up the spare height, so that the fields stay together at the top of a tall dialog.
        column->addStretch(1);
        auto *scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll area takes ownership of the widget. The fields are already in its layout,
        // which the size hint read below depends on: a hint of 300 gives a minimum height of 332,
        // one of 500 is capped at 460.
        scroll->setWidget(fields);
        // Room for the error lines too, so that a refused save does not need scrolling.
        scroll->setMinimumHeight(qMin(fields->sizeHint().height() + 32, 460));

        auto *cancel = makeDialogButton(QStringLiteral("Annuler"), ButtonVariant::text,
                                        QStringLiteral("dialog-cancel-button"), this);
        auto *save = makeDialogButton(QStringLiteral("Enregistrer"), ButtonVariant::filled,
                                      QStringLiteral("save-client-button"), this);
        // Enter in any field saves, as the emphasised button does.
        save->setDefault(true);
        connect(cancel, &QPushButton::clicked, this, [this] { done(cancelled); });
        connect(save, &QPushButton::clicked, this, &ClientEditDialog::trySave);

        QVBoxLayout *layout = makeDialogColumn(this, heading);
        layout->addWidget(scroll, 1);
        layout->addLayout(makeDialogButtonRow(cancel, save));
        m_name->lineEdit()->setFocus();
    }

    // Codes for done(). Escape and the window's close button finish with QDialog::Rejected, which
    // is 0, so neither can be mistaken for a save.
    static constexpr int saved = 1;
    static constexpr int cancelled = 2;

    // Builds the record from the four texts alone. The id of a client being edited is not among
    // them, so the caller has to keep it.
    Json record() const
    {
        return clientRecord::fromFields(m_name->text(), m_ifu->text(), m_contact->text(),
                                        m_address->text());
    }

private:
    // Runs while the members are still being initialised, so it must not use any of the other
    // fields.
    TextField *field(const QString &label, const char *key, const std::optional<Json> &client,
                     const QString &objectName)
    {
        auto *input = new TextField(label);
        input->lineEdit()->setObjectName(objectName);
        if (client)
            input->setText(clientRecord::text(*client, key));
        return input;
    }

    // Both rules run before the branch, so one click updates the messages of both fields, and a
    // corrected field loses its old one. Focus goes to the first field in error.
    void trySave()
    {
        const FieldMessage nameError = clientNameRule(m_name->text());
        const FieldMessage ifuError = clientIfuRule(m_ifu->text());
        m_name->setErrorText(nameError);
        m_ifu->setErrorText(ifuError);
        if (nameError)
            m_name->lineEdit()->setFocus();
        else if (ifuError)
            m_ifu->lineEdit()->setFocus();
        else
            done(saved);
    }

    TextField *m_name;
    TextField *m_ifu;
    TextField *m_contact;
    TextField *m_address;
};

} // namespace

QCoro::Task<std::optional<Json>> askClientDetails(QWidget *parent, std::optional<Json> client)
{
    auto *dialog = new ClientEditDialog(parent, client);
    Completion<Json> answer;
    // The dialog deletes itself on closing, but only after this signal, so the fields can still be
    // read here.
    QObject::connect(dialog, &QDialog::finished, dialog, [answer, dialog](int code) {
        answer.complete(code == ClientEditDialog::saved ? std::optional(dialog->record())
                                                        : std::nullopt);
    });
    // Covers a dialog destroyed without finishing, for example along with its parent; the waiting
    // coroutine would otherwise never resume. It also runs after a normal finish, so the first
    // completion has to be the one that counts.
    QObject::connect(dialog, &QObject::destroyed, [answer] { answer.complete(std::nullopt); });
    dialog->open();
    co_return co_await answer;
}
