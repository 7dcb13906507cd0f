/*
 * Draws one result map as a column of selectable texts, once, in the constructor; the card keeps
 * no link to the map, so a new result needs a new card. The "status" picks the icon, the colour
 * and which detail lines appear, while a "payload" is shown under any status. The texts are
 * `WrappedText` widgets, which tell the layout their height for a given width by measuring a copy
 * of their document. That measurement is cached and has to be dropped whenever text, font or style
 * changes.
 */
#include "screens/invoice_form/invoice_result_card.h"

#include "model/amounts.h"
#include "ui/icons.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace {

// The limit covers the whole box, padding included: the text inside gets 200 - 2 * 10 = 180 pixels
// before it scrolls.
constexpr int payloadMaxHeight = 200;
constexpr int payloadPadding = 10;
constexpr int iconSize = 24;
constexpr int smallPixelSize = 12;
const QColor green(0x4C, 0xAF, 0x50);         // 0xFF4CAF50
const QColor blue(0x21, 0x96, 0xF3);          // 0xFF2196F3
const QColor red(0xF4, 0x43, 0x36);           // 0xFFF44336
const QColor orange(0xFF, 0x98, 0x00);        // 0xFFFF9800
const QColor grey(0x9E, 0x9E, 0x9E);          // 0xFF9E9E9E
const QColor payloadGround(0x17, 0x2B, 0x4D); // 0xFF172B4D
const QColor payloadInk(0xED, 0xF4, 0xFF);    // 0xFFEDF4FF

struct StatusLook
{
    IconName icon;
    QColor colour;
};

// An absent status equals none of the codes, so it ends in the grey information look, as does a
// code not listed here, such as "error".
StatusLook lookOf(const std::optional<QString> &status)
{
    if (status == QLatin1String("local_simulation"))
        return {IconName::checkCircle, green};
    if (status == QLatin1String("awaiting_confirmation"))
        return {IconName::hourglass, blue};
    if (status == QLatin1String("confirmed"))
        return {IconName::verified, green};
    if (status == QLatin1String("total_mismatch"))
        return {IconName::errorMark, red};
    if (status == QLatin1String("cancelled"))
        return {IconName::cancel, orange};
    return {IconName::info, grey};
}

// An amount as whole FCFA grouped by three; 0 when absent, and the value's own text when it is
// not an integer that the grouping can take.
QString totalText(const Json &value)
{
    if (value.is_null())
        return formatNumber(0);
    if (const std::optional<qint64> amount = jsonInteger(value))
        return formatNumber(*amount);
    return jsonText(value);
}

// An empty format sets no property, so the text takes its font and colour from the widget and its
// style sheet.
QTextCharFormat plainFormat() { return {}; }

QTextCharFormat monospaceFormat(bool bold = false)
{
    QTextCharFormat format;
    // Takes just the family of the system's fixed font, not its size, so that the value stays as
    // large as the label on the same line.
    format.setFontFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    format.setFontFixedPitch(true);
    if (bold)
        format.setFontWeight(QFont::Bold);
    return format;
}

// A run of text with its own format; several of them make up one `WrappedText`, such as a plain
// label followed by a monospace value.
struct Span
{
    QString text;
    QTextCharFormat format;
};

// Read-only text that wraps within the width it is given, inside a word when the word alone is
// wider (a QR text, a long identifier), and is as high as its wrapped lines, up to `maxHeight`
// past which it scrolls. Selectable with the mouse and, once focused, with the keyboard.
class WrappedText : public QTextEdit
{
public:
    explicit WrappedText(const QString &objectName, int maxHeight = QWIDGETSIZE_MAX)
        : m_maxHeight(maxHeight)
    {
        setObjectName(objectName);
        setReadOnly(true);
        setUndoRedoEnabled(false);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFocusPolicy(Qt::StrongFocus);
        // Tab moves on to the next control, so the keyboard does not get stuck in a text.
        setTabChangesFocus(true);
        setFrameShape(QFrame::NoFrame);
        setLineWrapMode(QTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Without a height limit the widget asks for the full height of its text, so a vertical
        // bar is needed just for a limited one.
        setVerticalScrollBarPolicy(maxHeight == QWIDGETSIZE_MAX ? Qt::ScrollBarAlwaysOff
                                                                : Qt::ScrollBarAsNeeded);
        document()->setDocumentMargin(0);
        setMaximumHeight(maxHeight);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // Added text makes the cached height stale, even at an unchanged width.
        connect(document(), &QTextDocument::contentsChanged, this, [this] { forgetSizes(); });
    }

    // Appends to what is there and makes the whole text the accessible name. A caller that wants
    // another accessible name must set it after the last call.
    void addText(const QString &text, const QTextCharFormat &format)
    {
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text, format);
        setAccessibleName(toPlainText());
        // Shown from its first line, with the caret (when focused) at its start.
        setTextCursor(QTextCursor(document()));
    }

    bool hasHeightForWidth() const override { return true; }

    // A layout may ask for the same width repeatedly and each measurement clones the document, so
    // the last width and its height are kept. With no frame, a measured height of 40.2 gives 41 +
    // 1 = 42, then limited to `m_maxHeight`.
    int heightForWidth(int width) const override
    {
        if (width != m_measuredWidth) {
            m_measuredWidth = width;
            // At least 1, because a negative text width would mean "unwrapped" to the document and
            // give the height of the unbroken lines.
            m_measuredHeight = laidOut(std::max(1, width - 2 * frameWidth()))->size().height();
        }
        return std::min(m_maxHeight, int(std::ceil(m_measuredHeight)) + 2 * frameWidth() + 1);
    }

    // The preferred width is that of the longest line left unwrapped: 150.3 pixels without a frame
    // give 151 + 1 = 152. The height is then the one for that width.
    QSize sizeHint() const override
    {
        const int width = int(std::ceil(laidOut(-1)->size().width())) + 2 * frameWidth() + 1;
        return {width, heightForWidth(width)};
    }

    // About four characters wide and one line high, so that a long text does not keep the card
    // from becoming narrow; it wraps instead.
    QSize minimumSizeHint() const override
    {
        const int width = 4 * fontMetrics().averageCharWidth() + 2 * frameWidth();
        return {width, std::min(m_maxHeight, fontMetrics().lineSpacing() + 2 * frameWidth() + 1)};
    }

protected:
    void changeEvent(QEvent *event) override
    {
        // The base class goes first because it hands a new font on to the document, which the next
        // measurement clones.
        QTextEdit::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            forgetSizes();
    }

private:
    // The text laid out at `textWidth` (-1: unwrapped), apart from the one on screen.
    std::unique_ptr<QTextDocument> laidOut(qreal textWidth) const
    {
        // A copy is laid out because setting the width on the shown document would rewrap the text
        // on screen, and this is called from const size queries.
        std::unique_ptr<QTextDocument> copy(document()->clone());
        copy->setTextWidth(textWidth);
        return copy;
    }

    void forgetSizes()
    {
        // No real width equals -1, so the next query measures again; `updateGeometry()` makes the
        // parent layout send that query.
        m_measuredWidth = -1;
        updateGeometry();
    }

    const int m_maxHeight;
    mutable int m_measuredWidth = -1;
    mutable qreal m_measuredHeight = 0;
};

// `style` is a list of declarations placed inside the QTextEdit rule, so each must end with a
// semicolon. The widget has no parent until the caller adds it to a layout.
WrappedText *makeText(const QString &objectName, std::initializer_list<Span> spans,
                      const QString &style = QString())
{
    auto *text = new WrappedText(objectName);
    text->setStyleSheet(
        QStringLiteral("QTextEdit { background: transparent; border: none; %1 }").arg(style));
    for (const Span &span : spans)
        text->addText(span.text, span.format);
    return text;
}

QWidget *makePayloadBox(const Json &payload)
{
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("payload-box"));
    // Selecting by object name keeps the ground and the rounded corners on the box itself instead
    // of on every widget inside it.
    box->setStyleSheet(QStringLiteral("#payload-box { background: %1; border-radius: 8px; }")
                           .arg(payloadGround.name()));
    box->setMaximumHeight(payloadMaxHeight);
    auto *text =
        new WrappedText(QStringLiteral("payload-text"), payloadMaxHeight - 2 * payloadPadding);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(smallPixelSize);
    text->setFont(font);
    text->setStyleSheet(
        QStringLiteral("QTextEdit { background: transparent; border: none; color: %1; }"
                       " QTextEdit > QWidget { background: transparent; }"
                       " QScrollBar:vertical { background: transparent; width: 8px; }"
                       " QScrollBar::handle:vertical { background: rgba(237, 244, 255, 90);"
                       " border-radius: 4px; min-height: 24px; }"
                       " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical,"
                       " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
                       " { height: 0; background: none; }")
            .arg(payloadInk.name()));
    text->addText(formatJson(payload), plainFormat());
    // Set after `addText()`, which would otherwise replace this short name with the entire JSON
    // text.
    text->setAccessibleName(QStringLiteral("Payload généré"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(payloadPadding, payloadPadding, payloadPadding, payloadPadding);
    layout->addWidget(text);
    return box;
}

} // namespace

InvoiceResultCard::InvoiceResultCard(const Json &result, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("result-card"));
    const std::optional<QString> status = jsonString(result, "status");
    const StatusLook look = lookOf(status);
    setStyleSheet(
        QStringLiteral("#result-card { background: white; border: 2px solid %1; border-radius: "
                       "12px; }")
            .arg(look.colour.name()));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    const Json &message = jsonMember(result, "message");
    QString heading = message.is_null() ? QString() : jsonText(message);
    // A message that is absent, null or empty gives the heading "Résultat", so the card and its
    // accessible name are not left blank.
    if (heading.isEmpty())
        heading = QStringLiteral("Résultat");
    setAccessibleName(heading);
    {
        auto *icon = new QLabel;
        icon->setObjectName(QStringLiteral("result-icon"));
        // Asks for the pixmap at the screen's pixel ratio: at a ratio of 2 it holds 48 x 48
        // pixels, shown sharp in the 24 x 24 label.
        icon->setPixmap(makeIcon(look.icon, look.colour)
                            .pixmap(QSize(iconSize, iconSize), qApp->devicePixelRatio()));
        icon->setFixedSize(iconSize, iconSize);
        auto *header = new QHBoxLayout;
        header->setSpacing(10);
        // Kept at the top, so that the icon stays beside the first line when a long heading wraps.
        header->addWidget(icon, 0, Qt::AlignTop);
        header->addWidget(makeText(QStringLiteral("result-heading"), {{heading, plainFormat()}},
                                   QStringLiteral("color: %1; font-weight: 700; font-size: 15px;")
                                       .arg(look.colour.name())),
                          1);
        column->addLayout(header);
    }

    const QString bold = QStringLiteral("font-weight: 700;");
    const Json &payload = jsonMember(result, "payload");
    if (!payload.is_null()) {
        column->addWidget(makeText(QStringLiteral("payload-title"),
                                   {{QStringLiteral("Payload généré:"), plainFormat()}}, bold));
        column->addWidget(makePayloadBox(payload));
    }

    // Label and value share one text, so they wrap together and can be selected in one go. The
    // label is read as UTF-8 and may hold accents; the object name is read as Latin-1.
    const auto line = [&](const char *objectName, const char *label, Span value) {
        column->addWidget(makeText(QLatin1String(objectName),
                                   {{QString::fromUtf8(label), plainFormat()}, value}));
    };
    const auto member = [&](const char *key) { return jsonText(jsonMember(result, key)); };

    const bool mismatch = status == QLatin1String("total_mismatch");
    // A mismatch shows the same identifiers and totals as an invoice awaiting confirmation; its
    // differences follow further down.
    if (status == QLatin1String("awaiting_confirmation") || mismatch) {
        line("result-invoice-id", "Invoice ID: ", {member("invoiceId"), monospaceFormat()});
        line("result-uid", "UID: ", {member("uid"), monospaceFormat()});
        line("result-estimated-total", "Total estimé: ",
             {totalText(jsonMember(result, "estimatedTotal")) + QStringLiteral(" FCFA"),
              plainFormat()});
        const Json &dgiTotal = jsonMember(result, "dgiTotal");
        // The authority's total gets a line just when it is an integer. An absent estimated total,
        // by contrast, is still shown, as 0 FCFA.
        if (dgiTotal.is_number_integer())
            line("result-dgi-total",
                 "Total DGI: ", {totalText(dgiTotal) + QStringLiteral(" FCFA"), plainFormat()});
    }

    if (status == QLatin1String("confirmed")) {
        line("result-code", "Code MECeF/DGI: ", {member("codeMECeFDGI"), monospaceFormat(true)});
        line("result-uid", "UID: ", {member("uid"), monospaceFormat()});
        line("result-counter", "Compteur: ", {member("counter"), plainFormat()});
        line("result-nim", "NIM: ", {member("nim"), plainFormat()});
        line("result-qr-code", "QR Code: ", {member("qrCode"), plainFormat()});
    }

    const Json &reconciliation = jsonMember(result, "reconciliation");
    // The title depends on "reconciliation" alone, so it appears even when "mismatches" is absent
    // and no bullet follows.
    if (mismatch && !reconciliation.is_null()) {
        column->addWidget(makeText(QStringLiteral("mismatch-title"),
                                   {{QStringLiteral("Détails de l'écart:"), plainFormat()}}, bold));
        const Json &mismatches = jsonMember(reconciliation, "mismatches");
        // A list gives one line per element; any other value is shown whole on one line.
        std::vector<QString> bullets;
        // The array ["a", "b"] gives two bullets, the plain text "a" gives one, and null gives
        // none.
        if (mismatches.is_array()) {
            for (const Json &element : mismatches)
                bullets.push_back(jsonText(element));
        } else if (!mismatches.is_null()) {
            bullets.push_back(jsonText(mismatches));
        }
        for (const QString &bullet : bullets)
            column->addWidget(makeText(QStringLiteral("mismatch-line"),
                                       {{QStringLiteral("• ") + bullet, plainFormat()}},
                                       QStringLiteral("color: %1;").arg(red.name())));
    }
    // Takes any spare height, so that the texts stay together at the top of a card taller than its
    // content.
    column->addStretch(1);
}
