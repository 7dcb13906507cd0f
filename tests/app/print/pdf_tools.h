#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The command-line tools that read the printouts independently of the code that writes them:
// poppler-utils (pdftotext, pdffonts, pdftoppm), qpdf and zbarimg.

struct ToolRun
{
    int exitCode = -1; // -1 when the program did not start or crashed
    QByteArray out;
    QByteArray err;
};

// Runs `program` with `arguments`, `input` on its standard input, and waits for its end.
ToolRun runTool(const QString &program, const QStringList &arguments, const QByteArray &input = {});

// The text of pages `first` to `last` (0: to the end) of the PDF at `path`, laid out as
// printed (pdftotext -layout).
QString pdfText(const QString &path, int first = 1, int last = 0);

// The number of pages of the PDF at `path` (qpdf --show-npages).
int pdfPageCount(const QString &path);

// True when every text of `expected` is found in `text`, each after the one before it;
// otherwise false with the first missing one in `missing`.
bool containsInOrder(const QString &text, const QStringList &expected, QString *missing);

// The QR codes of the first page of the PDF at `path`, read by zbarimg from a 150 dpi picture
// (pdftoppm): their texts, each followed by a line break; empty when there is none.
QByteArray pdfQrCodes(const QString &path);
