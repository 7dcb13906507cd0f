#pragma once

#include "model/json.h"
#include "screens/invoice_history/history_period.h"
#include "ui/screen.h"

#include <QByteArray>
#include <optional>
#include <vector>

class PeriodSummaryScreenState;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QToolButton;
struct SummaryRow;

// The summary of the confirmed invoices of a period, as the authority counted them: a table per
// type and a table per tax group with the sales, the credit notes and the net, which "Imprimer"
// prints and "Enregistrer en PDF" saves. Opened from the history with its period; `user` is the
// session's user record, whose company heads the printout.
class PeriodSummaryScreen : public Screen
{
    Q_OBJECT

public:
    PeriodSummaryScreen(Json user, const QString &apiBaseUrl, const QString &token,
                        std::optional<DatePeriod> period, QWidget *parent = nullptr);

    PeriodSummaryScreenState *state() const { return m_state; }

protected:
    void closeScreen() override;

private:
    QWidget *buildPages();
    QWidget *buildSummaryPage();
    QTableWidget *buildTable(const QString &name, const QString &objectName);
    void fillTable(QTableWidget *table, const QStringList &headings,
                   const std::vector<SummaryRow> &rows);
    void redraw();
    // The printout of the summary shown, or nothing with the notice that says why.
    std::optional<QByteArray> printout(const QString &failurePrefix);
    void printSummary();
    void savePdf();
    void writePdf(const QString &path);

    const Json m_user;
    PeriodSummaryScreenState *m_state;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_busyPage = nullptr;
    QWidget *m_errorPage = nullptr;
    QWidget *m_summaryPage = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_retry = nullptr;
    QTableWidget *m_types = nullptr;
    QTableWidget *m_groups = nullptr;
    QToolButton *m_print = nullptr;
    QToolButton *m_save = nullptr;
};
