// The printout: building the PDF of a confirmed invoice of 40 articles and of 1 000 articles,
// in the process (no start-up), from the stored record to the bytes of the document. Targets on
// a 2-core machine: under 5 ms and under 90 ms.
//
// bench_invoice_pdf [--runs N]

#include "print/invoice_pdf.h"
#include "bench_report.h"
#include "invoice_records.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Summary
{
    double median, min, max;
    qsizetype bytes;
};

Summary measure(const Json &record, int runs)
{
    std::vector<double> samples;
    qsizetype bytes = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        const QByteArray pdf = buildInvoicePdf(record);
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        bytes = pdf.size();
    }
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.front(), samples.back(), bytes};
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 200;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));

    measure(saleWithArticles(40), 5); // warm-up: fonts and allocator
    const Summary small = measure(saleWithArticles(40), runs);
    const Summary large = measure(saleWithArticles(1000), std::max(5, runs / 10));
    std::printf("invoice printout, PDF built in the process\n");
    std::printf("  40 articles: median %.2f ms, min %.2f ms, max %.2f ms, %lld bytes "
                "(target < 5 ms)\n",
                small.median, small.min, small.max, static_cast<long long>(small.bytes));
    std::printf("  1 000 articles: median %.1f ms, min %.1f ms, max %.1f ms, %lld bytes "
                "(target < 90 ms)\n",
                large.median, large.min, large.max, static_cast<long long>(large.bytes));
    reportFigure("printout of 40 articles, median", small.median, "ms", Target::below, 5);
    reportFigure("printout of 1 000 articles, median", large.median, "ms", Target::below, 90);
    return 0;
}
