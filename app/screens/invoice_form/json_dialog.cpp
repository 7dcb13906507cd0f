#include "screens/invoice_form/json_dialog.h"

#include "ui/dialogs.h"
#include "ui/widgets.h"

#include <QDialog>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int textHeight = 400;
constexpr int preferredWidth = 720;
constexpr int minimumWidth = 320;
constexpr int windowMargin = 32;
constexpr int smallPixelSize = 12;

// Dims the window behind the dialog while the dialog is open, following the window's size.
class Scrim : public QWidget
{
public:
    explicit Scrim(QWidget *window) : QWidget(window)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_StyledBackground);
        // Its own sheet, so that no background set by the window's sheet covers it.
        setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 80); border: none;"));
        setGeometry(window->rect());
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(watched, event);
    }
};

} // namespace

void showJsonDialog(QWidget *parent, const Json &map)
{
    const QString title = QStringLiteral("JSON Résultat");

    // A popup rather than a plain modal window: it holds the keyboard and the mouse as a modal
    // dialog does, and a press outside it closes it, which a window blocked by a modal dialog
    // would never report. The press that closes it goes nowhere else.
    auto *dialog = new QDialog(parent, Qt::Popup);
    dialog->setObjectName(QStringLiteral("json-dialog"));
    dialog->setWindowTitle(title);
    dialog->setAccessibleName(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAttribute(Qt::WA_NoMouseReplay);
    dialog->setStyleSheet(QStringLiteral("#json-dialog { border: 1px solid palette(mid); }"));

    auto *heading = new QLabel(title, dialog);
    heading->setProperty("role", "dialogTitle");

    auto *text = new QPlainTextEdit(dialog);
    text->setObjectName(QStringLiteral("json-text"));
    text->setAccessibleName(title);
    text->setReadOnly(true);
    text->setUndoRedoEnabled(false);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setTabChangesFocus(true);
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(smallPixelSize);
    text->setFont(font);
    text->setFixedHeight(textHeight);
    text->setPlainText(formatJson(map));

    auto *close = makeDialogButton(QStringLiteral("Fermer"), ButtonVariant::text,
                                   QStringLiteral("close-json-button"), dialog);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    layout->addWidget(heading);
    layout->addWidget(text);
    layout->addLayout(buttons);

    QWidget *window = parent ? parent->window() : nullptr;
    if (window) {
        auto *scrim = new Scrim(window);
        scrim->show();
        scrim->raise();
        QObject::connect(dialog, &QObject::destroyed, scrim, &QObject::deleteLater);
        const int width =
            std::max(minimumWidth, std::min(preferredWidth, window->width() - 2 * windowMargin));
        dialog->resize(width, dialog->sizeHint().height());
        QRect frame(QPoint(), dialog->size());
        frame.moveCenter(window->mapToGlobal(window->rect().center()));
        dialog->move(frame.topLeft());
    }
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
    close->setFocus();
}
