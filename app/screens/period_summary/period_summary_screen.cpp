/*
 * Shows the figures of a period in two tables and turns the same summary into a PDF to print or
 * save. The constructor starts the load and the retry button repeats it; each changed() signal
 * leads to redraw(), which fills the tables and picks the busy, error or summary page. Printing
 * and saving both get their document from printout(), which also reports a failure to build it.
 */
#include "screens/period_summary/period_summary_screen.h"

#include "model/period_summary_table.h"
#include "print/pdf_file.h"
#include "print/pdf_printing.h"
#include "print/period_summary_pdf.h"
#include "print/print_failure.h"
#include "screens/period_summary/period_summary_screen_state.h"
#include "ui/card.h"
#include "ui/data_table.h"
#include "ui/icons.h"
#include "ui/launch.h"
#include "ui/navigator.h"
#include "ui/progress_ring.h"
#include "ui/save_dialog.h"
#include "ui/theme.h"
#include "ui/title_bar.h"
#include "ui/widgets.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int margin = 16;
// Upper limit for the content width, so that the tables do not spread across a wide window.
constexpr int maxContentWidth = 900;

QLabel *sectionTitle(const QString &text)
{
    auto *title = new QLabel(text);
    title->setObjectName(QStringLiteral("section-title"));
    title->setStyleSheet(
        QStringLiteral("font-size: 17px; font-weight: 700; color: %1;").arg(brand::navy.name()));
    return title;
}

} // namespace

// The user record is kept only for the PDF; the tables do not use it. m_state is created in the
// initialiser list because buildPages() already reads the period title from it.
PeriodSummaryScreen::PeriodSummaryScreen(Json user, const QString &apiBaseUrl, const QString &token,
                                         std::optional<DatePeriod> period, QWidget *parent)
    : Screen(parent), m_user(std::move(user)),
      m_state(new PeriodSummaryScreenState(this, apiBaseUrl, token, period))
{
    setObjectName(QStringLiteral("period-summary-screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#period-summary-screen { background: %1; }")
                      .arg(colorScheme().surface.name()));

    auto *titleBar = new TitleBar(QStringLiteral("Résumé de la période"), this);
    titleBar->addBackButton();
    titleBar->setEndGap(8);
    connect(titleBar, &TitleBar::backRequested, this, [this] {
        // Pops only while this screen is on top; otherwise a late back request would close the
        // screen above it.
        if (Navigator *navigator = Navigator::of(this); navigator && navigator->top() == this)
            navigator->pop();
    });
    m_save = makeTitleBarTextButton(QStringLiteral("Enregistrer en PDF"), IconName::download,
                                    QStringLiteral("save-pdf-button"));
    connect(m_save, &QToolButton::clicked, this, &PeriodSummaryScreen::savePdf);
    titleBar->addAction(m_save);
    m_print = makeTitleBarTextButton(QStringLiteral("Imprimer"), IconName::print,
                                     QStringLiteral("print-button"));
    connect(m_print, &QToolButton::clicked, this, &PeriodSummaryScreen::printSummary);
    titleBar->addAction(m_print);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titleBar);
    layout->addWidget(buildPages(), 1);

    connect(m_state, &PeriodSummaryScreenState::changed, this, &PeriodSummaryScreen::redraw);
    // Sets the buttons and the page before loading starts. The pages must exist and changed() must
    // be connected by now, so that a change made by load() reaches redraw().
    redraw();
    launch(m_state->load());
}

// Builds the three pages once. Later only the current page of the stack changes, so widgets and
// their connections survive a retry.
QWidget *PeriodSummaryScreen::buildPages()
{
    m_pages = new QStackedWidget;
    m_busyPage = centredPage({new ProgressRing(colorScheme().primary, 40)});

    const RetryPage retry = makeRetryPage(QStringLiteral("summary-error"));
    m_errorPage = retry.page;
    m_error = retry.message;
    m_retry = retry.retry;
    // A retry runs the same load() as the constructor, and its outcome comes back through the same
    // changed() connection.
    connect(m_retry, &QPushButton::clicked, this, [this] { launch(m_state->load()); });

    m_summaryPage = buildSummaryPage();
    for (QWidget *page : {m_busyPage, m_errorPage, m_summaryPage})
        m_pages->addWidget(page);
    return m_pages;
}

// Lays out the heading and two empty tables inside one scroll area. The tables get their rows and
// height later, in fillTable().
QWidget *PeriodSummaryScreen::buildSummaryPage()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("summary-content"));
    content->setMaximumWidth(maxContentWidth);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // The title is read once, here; redraw() does not update it, so the period must stay the same
    // for the life of the screen.
    auto *period = new QLabel(m_state->periodTitle());
    period->setObjectName(QStringLiteral("summary-period"));
    period->setAccessibleName(period->text());
    period->setStyleSheet(
        QStringLiteral("font-size: 20px; font-weight: 700; color: %1;").arg(brand::navy.name()));
    auto *scope = new QLabel(QStringLiteral("Factures confirmées, chiffres de la DGI"));
    scope->setAccessibleName(scope->text());
    scope->setStyleSheet(QStringLiteral("color: %1;").arg(brand::grey.name()));
    auto *heading = new QVBoxLayout;
    heading->setSpacing(2);
    heading->addWidget(period);
    heading->addWidget(scope);
    column->addLayout(heading);

    m_types = buildTable(QStringLiteral("Par type de facture"), QStringLiteral("summary-types"));
    m_groups = buildTable(QStringLiteral("Par groupe de taxe"), QStringLiteral("summary-groups"));
    // The accessible name given to buildTable() is reused as the card's name and its visible
    // title, so the three cannot differ.
    for (QTableWidget *table : {m_types, m_groups}) {
        auto *card = new Card;
        card->setAccessibleName(table->accessibleName());
        card->body()->setContentsMargins(margin, margin, margin, margin);
        card->body()->setSpacing(10);
        card->body()->addWidget(sectionTitle(table->accessibleName()));
        card->body()->addWidget(table);
        column->addWidget(card);
    }
    column->addStretch(1);

    auto *page = new QWidget;
    auto *centred = new QHBoxLayout(page);
    // The margins count towards the page: a viewport 600 pixels wide leaves 600 - 2 × 16 = 568 for
    // the content.
    centred->setContentsMargins(margin, margin, margin, margin);
    centred->addWidget(content);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("summary-scroll"));
    scroll->setAccessibleName(QStringLiteral("Résumé de la période"));
    // Makes the page follow the viewport's width, so the stretched table columns adapt to the
    // window instead of needing a horizontal scroll.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    return scroll;
}

QTableWidget *PeriodSummaryScreen::buildTable(const QString &name, const QString &objectName)
{
    auto *table = new QTableWidget;
    table->setObjectName(objectName);
    table->setAccessibleName(name);
    setUpDataTable(table);
    // The tables never show scroll bars of their own: fillTable() fixes their height to fit all
    // rows, the columns share the width, and the page around them scrolls.
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return table;
}

// Rebuilds the whole table, so it can be called again after a reload. Each row needs one heading
// for its label and one for each of its cells.
void PeriodSummaryScreen::fillTable(QTableWidget *table, const QStringList &headings,
                                    const std::vector<SummaryRow> &rows)
{
    table->clear();
    // The counts come before the headings, because labels are applied only to columns that exist.
    table->setColumnCount(int(headings.size()));
    table->setRowCount(int(rows.size()));
    table->setHorizontalHeaderLabels(headings);
    // Starts at 1 because column 0 holds the labels; the other headings are right-aligned to sit
    // above their figures.
    for (int column = 1; column < headings.size(); ++column)
        table->horizontalHeaderItem(column)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (int row = 0; row < int(rows.size()); ++row) {
        const SummaryRow &line = rows[size_t(row)];
        // Puts the label in front of the cells: label "A" with cells "10" and "2" fills columns 0,
        // 1 and 2.
        const QStringList texts = QStringList{line.label} + line.cells;
        for (int column = 0; column < texts.size(); ++column) {
            auto *item = new QTableWidgetItem(texts[column]);
            item->setTextAlignment(Qt::AlignVCenter
                                   | (column == 0 ? Qt::AlignLeft : Qt::AlignRight));
            if (line.emphasised) {
                // Copies the item's font and changes only its weight, so family and size stay the
                // same.
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            // The table takes ownership of the item and deletes it on the next clear().
            table->setItem(row, column, item);
        }
    }
    // Must follow the filling, since row heights depend on the texts and fonts, and precede the
    // sum below, which reads those heights.
    table->resizeRowsToContents();
    // Every row shows: the table is as tall as its heading and rows.
    int height = table->horizontalHeader()->sizeHint().height();
    for (int row = 0; row < table->rowCount(); ++row)
        height += table->rowHeight(row);
    // The frame counts at the top and the bottom. A heading of 30, three rows of 24 and a frame of
    // 1 give 30 + 72 + 2 = 104.
    table->setFixedHeight(height + 2 * table->frameWidth());
}

void PeriodSummaryScreen::redraw()
{
    const std::optional<PeriodSummary> &summary = m_state->summary();
    // Without a summary the tables keep their contents; the page choice below does not depend on
    // them.
    if (summary) {
        fillTable(m_types, summaryTypeHeadings(), summaryTypeRows(*summary));
        fillTable(m_groups, summaryGroupHeadings(), summaryGroupRows(*summary));
    }
    // Printing and saving need a summary, whichever page is showing.
    m_print->setEnabled(summary.has_value());
    m_save->setEnabled(summary.has_value());
    m_error->setText(m_state->errorMessage().value_or(QString()));
    m_error->setAccessibleName(m_error->text());
    // Loading is tested first, so an error still held during a retry does not hide the busy page.
    m_pages->setCurrentWidget(m_state->loading()            ? m_busyPage
                                  : m_state->errorMessage() ? m_errorPage
                                                            : m_summaryPage);
}

// Builds the PDF from the current summary. An empty result means either that there is no summary,
// which is silent, or that building failed, which has already been shown with the caller's prefix.
// Callers therefore just return.
std::optional<QByteArray> PeriodSummaryScreen::printout(const QString &failurePrefix)
{
    const std::optional<PeriodSummary> &summary = m_state->summary();
    if (!summary)
        return std::nullopt;
    try {
        return buildPeriodSummaryPdf(*summary, m_state->periodTitle(), m_user);
    } catch (const PrintFailure &failure) {
        if (Navigator *navigator = Navigator::of(this))
            navigator->showNotice(failurePrefix + failure.text());
        return std::nullopt;
    }
}

void PeriodSummaryScreen::printSummary()
{
    // The same prefix serves both stages: printout() uses it when the PDF cannot be built, and the
    // callback holds a copy for a failure in printing itself.
    const QString prefix = QStringLiteral("Impression impossible : ");
    const std::optional<QByteArray> pdf = printout(prefix);
    if (!pdf)
        return;
    // The screen may be gone by the time the print service fails: the notice is then dropped.
    printPdf(periodFileName(QStringLiteral("resume"), m_state->period(), QStringLiteral("pdf")),
             *pdf, this, [screen = QPointer(this), prefix](const QString &reason) {
                 if (Navigator *navigator = stillShown(screen) ? Navigator::of(screen) : nullptr)
                     navigator->showNotice(prefix + reason);
             });
}

void PeriodSummaryScreen::savePdf()
{
    // Checked before the dialog opens, so the user is not asked for a path when there is nothing
    // to save.
    if (!m_state->summary())
        return;
    // The PDF is not built until a path comes back, so it reflects the summary held at that
    // moment. The suggested file name is derived from the period, as it is for printing.
    askSavePath(
        this,
        {QStringLiteral("Enregistrer en PDF"), QStringLiteral("save-pdf-dialog"),
         QStringLiteral("Documents PDF (*.pdf)"), QStringLiteral("pdf"),
         periodFileName(QStringLiteral("resume"), m_state->period(), QStringLiteral("pdf"))},
        [this](const QString &path) { writePdf(path); });
}

// Goes through printout() again, which repeats the summary check because time may have passed
// since savePdf() made it.
void PeriodSummaryScreen::writePdf(const QString &path)
{
    const QString prefix = QStringLiteral("Enregistrement impossible : ");
    const std::optional<QByteArray> pdf = printout(prefix);
    if (!pdf)
        return;
    // An empty result means success; otherwise it holds the reason, which is shown after the
    // prefix.
    const std::optional<QString> failure = writeFileWhole(path, *pdf);
    // The navigator matters only for the notice: without one the file has still been written, but
    // nothing is shown.
    if (Navigator *navigator = Navigator::of(this))
        navigator->showNotice(failure ? prefix + *failure
                                      : QStringLiteral("PDF enregistré : ") + path);
}

// Loading is done by the state object, so closing is passed on to it.
void PeriodSummaryScreen::closeScreen() { m_state->close(); }
