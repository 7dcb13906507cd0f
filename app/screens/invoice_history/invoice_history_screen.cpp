/*
 * Shows the invoice history as three stacked pages (busy ring, error with retry, scrolling list)
 * drawn from one state object. User actions start the state's coroutines through launch(); its
 * changed() signal leads to redraw(), which copies cards, count, chips and page into the widgets.
 * A running export reports through its own signal to redrawExport(). The filter row is built late,
 * by the first redraw that finds a server feature to offer, so code that updates its widgets first
 * checks that they exist. Details and the period summary open above this screen through the
 * Navigator.
 */
#include "screens/invoice_history/invoice_history_screen.h"

#include "model/amounts.h"
#include "screens/invoice_detail/invoice_detail_screen.h"
#include "screens/invoice_history/invoice_history_screen_state.h"
#include "screens/invoice_history/invoice_list_model.h"
#include "screens/invoice_history/invoice_list_view.h"
#include "screens/invoice_history/period_dialog.h"
#include "screens/period_summary/period_summary_screen.h"
#include "ui/card.h"
#include "ui/choice_field.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/launch.h"
#include "ui/navigator.h"
#include "ui/progress_ring.h"
#include "ui/pull_refresh_area.h"
#include "ui/save_dialog.h"
#include "ui/search_field.h"
#include "ui/theme.h"
#include "ui/title_bar.h"
#include "ui/widgets.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int margin = 16;
constexpr int cardGap = 10; // under each card, as the list draws them

// An icon that draws nothing: it keeps the room of the icon it stands in for.
QIcon blankIcon()
{
    // A new pixmap's pixels are undefined until they are filled, so the transparent fill is what
    // makes the icon blank.
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

} // namespace

InvoiceHistoryScreen::InvoiceHistoryScreen(const Json &user, const QString &apiBaseUrl,
                                           const QString &token,
                                           std::optional<ServerFeatures> features, QWidget *parent)
    : Screen(parent), m_user(user),
      m_state(new InvoiceHistoryScreenState(this, apiBaseUrl, token, features)),
      m_model(new InvoiceListModel(this))
{
    setObjectName(QStringLiteral("invoice-history-screen"));
    // Without this attribute a plain widget subclass does not paint the background that its style
    // sheet gives it.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#invoice-history-screen { background: %1; }")
                      .arg(colorScheme().surface.name()));

    auto *titleBar = new TitleBar(QStringLiteral("Historique des factures"), this);
    titleBar->addBackButton();
    // Pops only while this screen is on top; otherwise a late press would close whichever screen
    // is there instead.
    connect(titleBar, &TitleBar::backRequested, this, [this] {
        if (Navigator *navigator = Navigator::of(this); navigator && navigator->top() == this)
            navigator->pop();
    });
    QToolButton *refreshButton =
        makeIconButton(makeIcon(IconName::refresh, colorScheme().onPrimary),
                       QStringLiteral("Actualiser (F5)"), QStringLiteral("refresh-button"));
    titleBar->addAction(refreshButton);
    m_refreshButton = refreshButton;
    connect(refreshButton, &QToolButton::clicked, this, &InvoiceHistoryScreen::refresh);
    auto *refreshKey = new QShortcut(QKeySequence::Refresh, this);
    connect(refreshKey, &QShortcut::activated, this, &InvoiceHistoryScreen::refresh);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titleBar);
    // buildPages() creates the chips, the list and "Charger plus", so it has to run before the tab
    // order and the redraw below use them.
    layout->addWidget(buildPages(), 1);

    // Tab goes from the title bar to the chips, the cards, then "Charger plus".
    QWidget *previous = refreshButton;
    for (const Chip &chip : std::as_const(m_chips)) {
        setTabOrder(previous, chip.button);
        previous = chip.button;
    }
    setTabOrder(previous, m_list);
    setTabOrder(m_list, m_loadMore);

    connect(m_state, &InvoiceHistoryScreenState::changed, this, &InvoiceHistoryScreen::redraw);
    connect(m_state->invoiceExport(), &InvoiceExport::changed, this,
            &InvoiceHistoryScreen::redrawExport);
    // The signals are connected before this point so that no change made by start() is missed, and
    // the first drawing gives the widgets their state before loading begins.
    redraw();
    launch(m_state->start());
}

QWidget *InvoiceHistoryScreen::buildPages()
{
    m_pages = new QStackedWidget;

    m_busyPage = centredPage({new ProgressRing(colorScheme().primary, 40)});

    const RetryPage retry = makeRetryPage(QStringLiteral("invoice-list-error"));
    m_errorPage = retry.page;
    m_error = retry.message;
    m_retry = retry.retry;
    // Retrying takes the same path as a refresh, loadInvoices(true), while "Charger plus" calls it
    // without an argument.
    connect(m_retry, &QPushButton::clicked, this, [this] { launch(m_state->loadInvoices(true)); });

    m_list = new InvoiceListView;
    m_list->setInvoiceModel(m_model);
    connect(m_list, &InvoiceListView::invoiceActivated, this, &InvoiceHistoryScreen::openInvoice);

    // Every card ends with the gap that parts it from the next: the column's last 16 below the
    // last card (or "Charger plus") count it.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("invoice-list-content"));
    // The content stays anchored at its top left when it is resized, so Qt needs to paint only the
    // newly exposed part when more cards make the column taller.
    content->setAttribute(Qt::WA_StaticContents);
    auto *column = new QVBoxLayout(content);
    // 16 - 10 = 6 here, which with the 10 under the last card makes 16.
    column->setContentsMargins(0, 0, 0, margin - cardGap);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(buildEmptyCard());
    column->addWidget(m_list);
    column->addWidget(buildFooter());
    // Takes up the spare height, so a short list stays at the top of the page instead of being
    // spread over it.
    column->addStretch(1);

    m_column = new PullRefreshArea;
    m_column->setObjectName(QStringLiteral("invoice-list-column"));
    m_column->setAccessibleName(QStringLiteral("Historique des factures"));
    m_column->setWidget(content);
    connect(m_column, &PullRefreshArea::refreshRequested, this, &InvoiceHistoryScreen::refresh);

    // The cast gives the braced list a single element type, which the loop needs to deduce it. The
    // first page added becomes the current one until redraw() picks another.
    for (QWidget *page : {m_busyPage, m_errorPage, static_cast<QWidget *>(m_column)})
        m_pages->addWidget(page);
    return m_pages;
}

QWidget *InvoiceHistoryScreen::buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("invoice-list-header"));
    auto *column = new QVBoxLayout(header);
    // Kept because redrawFilters() later inserts the filter row at the top of this column, above
    // the count.
    m_headerColumn = column;
    column->setContentsMargins(margin, margin, margin, 12);
    column->setSpacing(10);

    m_count = new QLabel(header);
    m_count->setObjectName(QStringLiteral("invoice-count"));
    m_count->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(brand::grey.name()));
    column->addWidget(m_count);

    auto *chips = new FlowLayout(8, 8);
    m_chipGroup = new QButtonGroup(header);
    m_chipGroup->setExclusive(true);
    // An absent status means no filter on status. The same value is kept with the chip and
    // compared with the state's selected status in redraw().
    const std::pair<QString, std::optional<QString>> filters[] = {
        {QStringLiteral("Toutes"), std::nullopt},
        {QStringLiteral("Confirmées"), QStringLiteral("confirmed")},
        {QStringLiteral("Annulées"), QStringLiteral("cancelled")},
        {QStringLiteral("En attente"), QStringLiteral("awaiting_confirmation")},
    };
    for (const auto &[label, status] : filters)
        chips->addWidget(statusChip(label, status));
    column->addLayout(chips);
    return header;
}

QPushButton *InvoiceHistoryScreen::statusChip(const QString &label,
                                              const std::optional<QString> &status)
{
    auto *chip = new QPushButton(label);
    chip->setObjectName(QStringLiteral("status-chip-") + status.value_or(QStringLiteral("all")));
    chip->setAccessibleName(label);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setAutoDefault(false);
    const ColorScheme &c = colorScheme();
    // The checked and focus rules weigh the same, so the later one wins: a chip that is both
    // selected and focused shows the focus border. Keep the focus rule last.
    chip->setStyleSheet(
        QStringLiteral("QPushButton { min-height: 32px; border-radius: 8px; padding: 0 14px;"
                       " background: white; color: %1; border: 1px solid %2; font-weight: 500; }"
                       " QPushButton:hover { background: %3; }"
                       " QPushButton:checked { background: %4; color: %5; border-color: %4;"
                       " font-weight: 700; }"
                       " QPushButton:focus { border: 2px solid %6; }")
            .arg(c.onSurfaceVariant.name(), c.outline.name(), c.surfaceContainer.name(),
                 c.secondaryContainer.name(), c.onSecondaryContainer.name(), c.primary.name()));
    m_chipGroup->addButton(chip);
    m_chips.append({chip, status});
    // The status is captured by copy: the parameter refers to an entry of a local array in
    // buildHeader(), which is gone by the time of a click.
    connect(chip, &QPushButton::clicked, this, [this, status] {
        // The chip shown selected is the filter in force, whatever the click did to it.
        launch(m_state->selectStatus(status));
        redraw();
    });
    return chip;
}

QWidget *InvoiceHistoryScreen::buildEmptyCard()
{
    auto *row = new QWidget;
    // The member is the whole row, margins and gap included, so hiding it leaves no empty strip
    // above the cards.
    m_emptyCard = row;
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(margin, 0, margin, cardGap);
    auto *card = new Card(row);
    auto *text = new QLabel(QStringLiteral("Aucune facture pour ce filtre."), card);
    text->setObjectName(QStringLiteral("invoice-list-empty"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(colorScheme().onSurfaceVariant.name()));
    card->body()->addWidget(text);
    layout->addWidget(card);
    return row;
}

QWidget *InvoiceHistoryScreen::buildFooter()
{
    auto *footer = new QWidget;
    m_footer = footer;
    auto *row = new QHBoxLayout(footer);
    // 16 from the last card, whose gap comes first, and 16 to the column's end.
    row->setContentsMargins(margin, margin - cardGap, margin, cardGap);
    m_loadMore = makeButton(QStringLiteral("Charger plus"), ButtonVariant::outlined,
                            QStringLiteral("load-more-button"), footer);
    m_loadMore->setMinimumWidth(200);
    m_loadMore->setIcon(makeIcon(IconName::expandMore, colorScheme().primary));
    m_loadMoreRing = new ProgressRing(colorScheme().outline, 16, m_loadMore);
    m_loadMoreRing->hide();
    // The ring is a child of the button but in no layout, so the button's resizes are watched to
    // put it back in its place.
    m_loadMore->installEventFilter(this);
    connect(m_loadMore, &QPushButton::clicked, this, [this] { launch(m_state->loadInvoices()); });
    row->addStretch(1);
    row->addWidget(m_loadMore);
    row->addStretch(1);
    return footer;
}

// Brings the widgets in line with the state after any change. The order matters: the focused
// widget is noted before the pages switch, because hiding a widget takes its focus away, and the
// focus is given back last, once the visible page and the enabled buttons are settled.
void InvoiceHistoryScreen::redraw()
{
    // A load hides the list (first page) or disables "Charger plus" (next page): what had the
    // keyboard focus when it started gets it back once the load has ended, as far as it is
    // still there (not where the focus went meanwhile).
    QWidget *focused = focusWidget();
    QWidget *shown = m_pages->currentWidget();
    // Only a widget inside the page on show is noted, so focus in the title bar is left alone. One
    // already noted is kept, so further redraws during the same load do not replace it; outside a
    // load it is handed back at the end of this same call.
    if (!m_focusBeforeLoad && focused && shown != m_busyPage
        && (shown == focused || shown->isAncestorOf(focused))
        && focused->focusPolicy() != Qt::NoFocus)
        m_focusBeforeLoad = focused;

    // Counted before the model is synchronised, so that it is also the index of the first card a
    // next page brings: with 20 cards before and 40 after, index 20 is the first new one.
    const int cardsBefore = m_model->cardCount();
    m_model->sync(m_state->cards(), m_state->invoicesRevision());
    redrawFilters();

    m_count->setText(QString::number(m_state->total()) + QStringLiteral(" facture(s)"));
    m_count->setAccessibleName(m_count->text());
    // An exclusive group ignores setChecked(false) on its checked chip; it is the setChecked(true)
    // on the chip of the filter in force that moves the mark.
    for (const Chip &chip : std::as_const(m_chips))
        chip.button->setChecked(chip.status == m_state->selectedStatus());

    m_emptyCard->setVisible(m_model->cardCount() == 0);
    m_footer->setVisible(m_state->hasMorePages());
    const bool loadingMore = m_state->loadingMore();
    // The button is meant to be enabled exactly when no next page is loading. Equal values
    // therefore mean that it lags behind the state, for example still enabled (true) while loading
    // (true); otherwise its text and icon are already right and are left alone.
    if (m_loadMore->isEnabled() == loadingMore) {
        // While the next page loads, the ring turns where the icon was.
        m_loadMore->setText(loadingMore ? QStringLiteral("Chargement...")
                                        : QStringLiteral("Charger plus"));
        m_loadMore->setAccessibleName(m_loadMore->text());
        m_loadMore->setIcon(loadingMore ? blankIcon()
                                        : makeIcon(IconName::expandMore, colorScheme().primary));
        m_loadMore->setEnabled(!loadingMore);
        // Placed after the text has changed, since the ring's position depends on the width of the
        // text.
        placeLoadMoreRing();
        m_loadMoreRing->setVisible(loadingMore);
    }

    m_error->setText(m_state->errorMessage().value_or(QString()));
    m_error->setAccessibleName(m_error->text());
    // A load in progress wins over an error message that is still set, and an error wins over the
    // list.
    QWidget *page = m_state->loading()        ? m_busyPage
        : m_state->errorMessage().has_value() ? m_errorPage
                                              : static_cast<QWidget *>(m_column);
    m_pages->setCurrentWidget(page);

    // While either kind of load runs, the noted widget is kept for the redraw that follows its
    // end.
    if (!m_focusBeforeLoad || m_state->loading() || loadingMore)
        return;
    QWidget *target = m_focusBeforeLoad;
    // Cleared before it is used, so that the next redraw notes the focus afresh.
    m_focusBeforeLoad.clear();
    // The list's widgets are hidden behind the error page, so the retry button takes the focus
    // there.
    if (page == m_errorPage) {
        target = m_retry;
    } else if (!target->isVisibleTo(m_pages) || !target->isEnabled()
               || (target == m_loadMore && !m_state->hasMorePages())) {
        // "Charger plus" is gone after the last page: the first card of that page takes over.
        target = m_list;
        if (cardsBefore < m_model->cardCount())
            m_list->setCurrentIndex(m_model->cardIndex(cardsBefore));
    }
    // A list that receives the focus with no current card starts at its first one, which gives the
    // arrow keys a place to start from.
    if (target == m_list && !m_list->currentIndex().isValid() && m_model->cardCount() > 0)
        m_list->setCurrentIndex(m_model->cardIndex(0));
    target->setFocus();
}

void InvoiceHistoryScreen::placeLoadMoreRing()
{
    // A push button centres its icon and text together, the icon first.
    const int content = m_loadMore->iconSize().width() + 4
        + m_loadMore->fontMetrics().horizontalAdvance(m_loadMore->text());
    const QSize ring = m_loadMoreRing->size();
    // For a button 200 wide, an icon size of 16 and a text of 80, the content is 16 + 4 + 80 = 100
    // wide and starts at (200 - 100) / 2 = 50. The 16 wide ring needs no further shift, so it sits
    // at x = 50, over the blank icon.
    m_loadMoreRing->move((m_loadMore->width() - content) / 2
                             + (m_loadMore->iconSize().width() - ring.width()) / 2,
                         (m_loadMore->height() - ring.height()) / 2);
}

bool InvoiceHistoryScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_loadMore && event->type() == QEvent::Resize)
        placeLoadMoreRing();
    // The resize is only observed: the event goes on to the base class, whose answer decides
    // whether the button receives it.
    return Screen::eventFilter(watched, event);
}

void InvoiceHistoryScreen::refresh() { launch(m_state->loadInvoices(true)); }

void InvoiceHistoryScreen::openInvoice(int invoice)
{
    Navigator *navigator = Navigator::of(this);
    // A second activation finds the detail already on top and opens nothing. The index is checked
    // against the state because it comes from the view and is used below to read the record.
    if (!navigator || navigator->top() != this || !isShown() || invoice < 0
        || invoice >= m_state->invoiceCount())
        return;
    auto *detail = new InvoiceDetailScreen(m_state->invoice(invoice), m_user, m_state->apiBaseUrl(),
                                           m_state->token());
    // What the detail changes (a confirmation, a cancellation, a credit note) shows here too.
    connect(detail->state(), &InvoiceDetailScreenState::invoiceChanged, this,
            [this](const Json &record) {
                // One index serves both the state's cards and the model, so the two must keep the
                // same order. Only that card is redrawn; when no index comes back, nothing is
                // touched.
                if (const std::optional<int> changed = m_state->replaceInvoice(record))
                    m_model->updateCard(*changed, m_state->cards()[size_t(*changed)]);
            });
    navigator->push(detail);
}

void InvoiceHistoryScreen::closeScreen() { m_state->close(); }

// Builds controls only for the features that the server offers. Search has a line of its own,
// while the period choice, the export and the summary share a row, which is made as soon as one of
// them is offered.
QWidget *InvoiceHistoryScreen::buildFilters(const ServerFeatures &features)
{
    auto *filters = new QWidget;
    filters->setObjectName(QStringLiteral("invoice-filters"));
    auto *column = new QVBoxLayout(filters);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(10);
    if (features.search) {
        m_search = new SearchField(QStringLiteral("Rechercher une facture"),
                                   QStringLiteral("invoice-search-field"),
                                   QStringLiteral("invoice-search-button"));
        m_search->setPlaceholderText(
            QStringLiteral("Code MECeF/DGI, numéro, nom ou IFU du client"));
        // What the server reads of a search.
        m_search->setMaxLength(100);
        connect(m_search, &SearchField::searchRequested, this,
                [this] { launch(m_state->searchFor(m_search->text())); });
        // The shortcut is made together with the field, so its handler always has a field to
        // focus.
        auto *find = new QShortcut(QKeySequence::Find, this);
        connect(find, &QShortcut::activated, this,
                [this] { m_search->lineEdit()->setFocus(Qt::ShortcutFocusReason); });
        column->addWidget(m_search);
    }
    if (features.period || features.exportCsv || features.summary)
        column->addWidget(buildPeriodRow(features));
    // The panel goes under the row that holds the export button; both depend on the same feature,
    // and redrawExport() relies on that.
    if (features.exportCsv)
        column->addWidget(buildExportPanel());
    return filters;
}

QWidget *InvoiceHistoryScreen::buildPeriodRow(const ServerFeatures &features)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    if (features.period) {
        QList<ChoiceField::Choice> choices;
        // The value of each choice is its index in allPeriodChoices written as text, "1" for "Ce
        // mois-ci". choosePeriod() reads it back as an index and redrawFilters() selects by it, so
        // all three must use the same array.
        for (size_t i = 0; i < allPeriodChoices.size(); ++i)
            choices.append({QString::number(i), periodChoiceLabel(allPeriodChoices[i])});
        m_periodField = new ChoiceField(QStringLiteral("Période"), choices);
        m_periodField->comboBox()->setObjectName(QStringLiteral("period-choice"));
        m_periodField->setMinimumWidth(220);
        connect(m_periodField, &ChoiceField::activated, this,
                [this](const QString &value) { choosePeriod(value.toInt()); });
        m_periodRange = new QLabel;
        m_periodRange->setObjectName(QStringLiteral("period-range"));
        m_periodRange->setStyleSheet(QStringLiteral("color: %1;").arg(brand::grey.name()));
        layout->addWidget(m_periodField, 0, Qt::AlignBottom);
        layout->addWidget(m_periodRange, 0, Qt::AlignBottom);
    }
    // Pushes the export and summary buttons to the right edge, also when there is no period choice
    // before them.
    layout->addStretch(1);
    if (features.exportCsv) {
        m_exportButton = makeButton(QStringLiteral("Exporter (CSV)"), ButtonVariant::outlined,
                                    QStringLiteral("export-csv-button"));
        m_exportButton->setIcon(makeIcon(IconName::download, colorScheme().primary));
        connect(m_exportButton, &QPushButton::clicked, this, &InvoiceHistoryScreen::exportInvoices);
        layout->addWidget(m_exportButton, 0, Qt::AlignBottom);
    }
    if (features.summary) {
        auto *summary = makeButton(QStringLiteral("Résumé de la période"), ButtonVariant::outlined,
                                   QStringLiteral("period-summary-button"));
        summary->setIcon(makeIcon(IconName::receipt, colorScheme().primary));
        connect(summary, &QPushButton::clicked, this, &InvoiceHistoryScreen::openSummary);
        layout->addWidget(summary, 0, Qt::AlignBottom);
    }
    return row;
}

QWidget *InvoiceHistoryScreen::buildExportPanel()
{
    auto *panel = new Card;
    m_exportPanel = panel;
    panel->setObjectName(QStringLiteral("export-panel"));
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_exportText = new QLabel;
    m_exportText->setObjectName(QStringLiteral("export-progress-text"));
    m_exportProgress = new QProgressBar;
    m_exportProgress->setObjectName(QStringLiteral("export-progress"));
    m_exportProgress->setTextVisible(false);
    m_exportProgress->setAccessibleName(QStringLiteral("Progression de l’export"));
    auto *cancel = makeButton(QStringLiteral("Annuler"), ButtonVariant::text,
                              QStringLiteral("cancel-export-button"));
    // The click goes straight to the export. The panel disappears later, when the export has ended
    // and emits changed().
    connect(cancel, &QPushButton::clicked, m_state->invoiceExport(), &InvoiceExport::cancel);
    row->addWidget(m_exportText);
    row->addWidget(m_exportProgress, 1);
    row->addWidget(cancel);
    panel->body()->addLayout(row);
    // Stays hidden until redrawExport() finds an export running.
    panel->hide();
    return panel;
}

void InvoiceHistoryScreen::redrawFilters()
{
    const ServerFeatures &features = m_state->features();
    // Built once, and only when there is something to offer. The features are looked at again on
    // each redraw because they may become known after the screen has opened.
    if (!m_filters && features.any()) {
        m_filters = buildFilters(features);
        m_headerColumn->insertWidget(0, m_filters);
        // Tab goes from the title bar through the filters, in their order, to the chips.
        QWidget *previous = m_refreshButton;
        for (QWidget *control : m_filters->findChildren<QWidget *>()) {
            // A drop-down list's popup is a window of its own.
            if ((control->focusPolicy() & Qt::TabFocus) && control->window() == window()) {
                setTabOrder(previous, control);
                previous = control;
            }
        }
        // Only the link to the first chip has to be renewed: the constructor has already set the
        // order from there to "Charger plus".
        if (!m_chips.isEmpty())
            setTabOrder(previous, m_chips.first().button);
        // The new button and panel have missed any earlier signal of the export, so they are
        // brought up to date at once.
        redrawExport();
    }
    if (m_periodField) {
        // Every PeriodChoice is in the array, so the search finds one, and its distance from the
        // start is the value to select: lastMonth gives "2".
        const auto choice =
            std::find(allPeriodChoices.begin(), allPeriodChoices.end(), m_state->periodChoice());
        m_periodField->setValue(QString::number(choice - allPeriodChoices.begin()));
        const std::optional<DatePeriod> &period = m_state->period();
        m_periodRange->setText(period ? periodText(*period) : QString());
        m_periodRange->setAccessibleName(m_periodRange->text());
    }
}

void InvoiceHistoryScreen::redrawExport()
{
    // There is no panel before the filters are built, nor when the server offers no export. Once
    // there is one, the export button exists too, as its row is built first.
    if (!m_exportPanel)
        return;
    const InvoiceExport *exporting = m_state->invoiceExport();
    m_exportButton->setEnabled(!exporting->running());
    m_exportPanel->setVisible(exporting->running());
    const qint64 written = exporting->written();
    const qint64 expected = exporting->expected();
    // The listing's count was taken before the export started: the file may hold more.
    const bool counted = expected > 0 && written <= expected;
    m_exportText->setText(QStringLiteral("Export en cours : ") + formatNumber(written)
                          + (counted ? QStringLiteral(" sur ") + formatNumber(expected) : QString())
                          + QStringLiteral(" facture(s)"));
    m_exportText->setAccessibleName(m_exportText->text());
    // Per mille of the count, or a busy bar when there is none.
    m_exportProgress->setRange(0, counted ? 1000 : 0);
    // Multiplying comes first because the division is between integers: 150 of 600 gives 150 *
    // 1000 / 600 = 250, where 150 / 600 would give 0. As written is at most expected here, the
    // result stays within 1000 and fits an int.
    m_exportProgress->setValue(counted ? int(written * 1000 / expected) : 0);
}

void InvoiceHistoryScreen::choosePeriod(int choice)
{
    // A negative value is refused before the cast, which would turn it into a huge index.
    if (choice < 0 || size_t(choice) >= allPeriodChoices.size())
        return;
    const PeriodChoice chosen = allPeriodChoices[size_t(choice)];
    // A chosen period has no dates until the dialog returns them, so nothing is selected yet;
    // askChosenPeriod() also sets the choice list right afterwards.
    if (chosen == PeriodChoice::chosen) {
        launch(askChosenPeriod());
        return;
    }
    // The month is worked out from today's date at the moment of the choice. For all dates
    // periodOf() gives nothing.
    launch(m_state->selectPeriod(chosen, periodOf(chosen, QDate::currentDate())));
    // The choice shown is the period in force, whatever the list did.
    redrawFilters();
}

QCoro::Task<> InvoiceHistoryScreen::askChosenPeriod()
{
    // The screen may be closed and destroyed while the dialog waits for an answer, so this pointer
    // is tested before any member is used again.
    const QPointer<InvoiceHistoryScreen> self(this);
    // The fallback is worked out even when a period is in force; it can be dereferenced because
    // periodOf() always has dates for thisMonth.
    const DatePeriod proposed =
        m_state->period().value_or(*periodOf(PeriodChoice::thisMonth, QDate::currentDate()));
    QCoro::Task<std::optional<DatePeriod>> asking = askPeriod(this, proposed);
    const std::optional<DatePeriod> period = co_await std::move(asking);
    if (!stillShown(self))
        co_return;
    if (period)
        launch(m_state->selectPeriod(PeriodChoice::chosen, period));
    // Also needed when the dialog was dismissed: the list then shows "Période…" though the earlier
    // choice is still in force, and this puts it back.
    redrawFilters();
}

void InvoiceHistoryScreen::exportInvoices()
{
    // Spares the user from picking a file for an export that would be refused while another one
    // runs.
    if (m_state->invoiceExport()->running())
        return;
    // The proposed name carries the period in force: "factures_2024-03-01_2024-03-31.csv" for
    // March 2024, or "factures.csv" for all dates. The export starts only from the callback, with
    // the path that was picked.
    askSavePath(
        this,
        {QStringLiteral("Exporter (CSV)"), QStringLiteral("export-csv-dialog"),
         QStringLiteral("Fichiers CSV (*.csv)"), QStringLiteral("csv"),
         periodFileName(QStringLiteral("factures"), m_state->period(), QStringLiteral("csv"))},
        [this](const QString &path) { launch(runExport(path)); });
}

QCoro::Task<> InvoiceHistoryScreen::runExport(QString path)
{
    // An export can last longer than the screen, so the screen is watched across the wait.
    const QPointer<InvoiceHistoryScreen> self(this);
    QCoro::Task<std::optional<QString>> exporting = m_state->exportTo(std::move(path));
    const std::optional<QString> notice = co_await std::move(exporting);
    // No notice means that the export was refused because one was already running. If the screen
    // is no longer shown, the outcome is not announced and no member is touched.
    if (!notice || !stillShown(self))
        co_return;
    if (Navigator *navigator = Navigator::of(this))
        navigator->showNotice(*notice);
}

void InvoiceHistoryScreen::openSummary()
{
    Navigator *navigator = Navigator::of(this);
    // Keeps a second click from stacking another summary on the one just opened.
    if (!navigator || navigator->top() != this || !isShown())
        return;
    // The summary covers the period in force at the click, or gets none when all dates are shown.
    // The status chip and the search text are not passed on.
    navigator->push(new PeriodSummaryScreen(m_user, m_state->apiBaseUrl(), m_state->token(),
                                            m_state->period()));
}
