// The invoice form: the time from a keystroke in a price field of a form with 20 article rows to
// the total drawn again, and the time to open the form, from the click on its type card to the
// end of its first frame. Targets on a 2-core machine: under 4 ms and under 50 ms.
//
// A keystroke is measured from the key event sent to the price field until the total's label
// has been painted again (the text handled, the total recomputed, the form redrawn and the frame
// flushed). Offscreen unless QT_QPA_PLATFORM says otherwise.
//
// bench_invoice_form [--runs N]

#include "bench_report.h"
#include "model/session.h"
#include "screens/home/invoice_type_selection_screen.h"
#include "screens/invoice_form/invoice_form_screen.h"
#include "screens/invoice_form/invoice_form_screen_state.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

struct Summary
{
    double median, min, max;
};

Summary summarise(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.front(), samples.back()};
}

// Counts the paint events of one widget.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Runs the event loop until `done` holds; false after 5 s.
template<typename Done>
bool runUntil(Done done)
{
    const auto limit = Clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (Clock::now() > limit)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

Session session()
{
    return Session{Json::parse(R"({"fullName": "Opératrice Démo",
                       "company": {"name": "Entreprise Démo", "ifu": "3201234567890",
                       "environment": "test"}})"),
                   QStringLiteral("http://127.0.0.1:9"),
                   QStringLiteral("token"),
                   QString(),
                   QStringLiteral("http://127.0.0.1:9"),
                   true};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int runs = 200;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    QApplication app(argc, argv);
    applyApplicationTheme(app);

    Navigator root;
    root.resize(1280, 720);
    auto *home = new InvoiceTypeSelectionScreen(session());
    root.push(home);
    root.show();
    runUntil([&] { return root.isVisible(); });
    QCoreApplication::processEvents();

    // Opening: the click on the card to the end of the form's first frame.
    std::vector<double> openings;
    const int openingRuns = std::max(5, runs / 10);
    for (int run = 0; run < openingRuns; ++run) {
        auto *card = home->findChild<QPushButton *>(QStringLiteral("invoice-type-card-FV"));
        const auto start = Clock::now();
        card->click();
        auto *form = qobject_cast<InvoiceFormScreen *>(root.top());
        PaintCounter painted(form->findChild<QLabel *>(QStringLiteral("total-amount")));
        if (!runUntil([&] { return painted.count > 0; })) {
            std::fprintf(stderr, "the form was not drawn\n");
            return 1;
        }
        openings.push_back(milliseconds(Clock::now() - start));
        root.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // Keystrokes in the price field of the last of 20 rows, typing and erasing a digit.
    home->findChild<QPushButton *>(QStringLiteral("invoice-type-card-FV"))->click();
    auto *form = qobject_cast<InvoiceFormScreen *>(root.top());
    auto *add = form->findChild<QPushButton *>(QStringLiteral("add-item-button"));
    while (add->isEnabled())
        add->click();
    QCoreApplication::processEvents();
    for (int row = 0; row < 20; ++row) {
        QWidget *card = form->findChild<QWidget *>(QStringLiteral("item-card-%1").arg(row));
        card->findChild<QLineEdit *>(QStringLiteral("item-price-field"))->setText("1,500");
    }
    // The new cards are shown and laid out from the event loop.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    QWidget *last = form->findChild<QWidget *>(QStringLiteral("item-card-19"));
    auto *price = last->findChild<QLineEdit *>(QStringLiteral("item-price-field"));
    auto *total = form->findChild<QLabel *>(QStringLiteral("total-amount"));
    // The last row and the total below it in view, as while the user types there.
    auto *scroll = form->findChild<QScrollArea *>();
    scroll->ensureWidgetVisible(total);
    scroll->ensureWidgetVisible(price);
    price->setFocus();
    price->end(false);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();

    PaintCounter painted(total);
    std::vector<double> keystrokes;
    for (int run = 0; run < runs; ++run) {
        const int before = painted.count;
        const QString shownBefore = total->text();
        const auto start = Clock::now();
        if (run % 2 == 0)
            QTest::keyClick(price, Qt::Key_5);
        else
            QTest::keyClick(price, Qt::Key_Backspace);
        if (!runUntil([&] { return painted.count > before; }) || total->text() == shownBefore) {
            std::fprintf(stderr, "the total was not drawn again (%d paints, %s, %s, visible %d)\n",
                         painted.count, qPrintable(total->text()), qPrintable(price->text()),
                         int(total->isVisible()));
            return 1;
        }
        keystrokes.push_back(milliseconds(Clock::now() - start));
    }

    const Summary opening = summarise(openings);
    const Summary keystroke = summarise(keystrokes);
    std::printf("invoice form (%s platform)\n", qPrintable(QGuiApplication::platformName()));
    std::printf("  keystroke in a price field to the total drawn again, 20 rows, %d runs: "
                "median %.2f ms, min %.2f ms, max %.2f ms (target < 4 ms)\n",
                runs, keystroke.median, keystroke.min, keystroke.max);
    std::printf("  opening the form to its first frame, %d runs: median %.1f ms, min %.1f ms, "
                "max %.1f ms (target < 50 ms)\n",
                openingRuns, opening.median, opening.min, opening.max);
    reportFigure("invoice form: keystroke to total, median", keystroke.median, "ms", Target::below,
                 4);
    reportFigure("invoice form: opening to first frame, median", opening.median, "ms",
                 Target::below, 50);
    return 0;
}
