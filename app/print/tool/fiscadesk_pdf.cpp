// fiscadesk-pdf RECORD.json OUT.pdf: writes the printout of one stored invoice (a record as the
// server's listing returns it) to a PDF file; "-" reads the record from standard input. Exit 0
// with the file written; otherwise a French message on standard error, exit 1 (2 for a wrong
// command line), and no output file: the PDF is written beside it, then renamed.

#include "model/json.h"
#include "print/invoice_pdf.h"
#include "print/pdf_file.h"
#include "print/print_failure.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdio>

namespace {

void complain(const QString &message)
{
    const QByteArray text = (QStringLiteral("fiscadesk-pdf : ") + message + u'\n').toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        complain(QStringLiteral("utilisation : fiscadesk-pdf FACTURE.json SORTIE.pdf "
                                "(« - » lit la facture sur l’entrée standard)"));
        return 2;
    }
    const QString input = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);

    QFile source;
    const bool opened = input == QStringLiteral("-")
        ? source.open(stdin, QIODevice::ReadOnly)
        : (source.setFileName(input), source.open(QIODevice::ReadOnly));
    const QString inputName =
        input == QStringLiteral("-") ? QStringLiteral("l’entrée standard") : input;
    if (!opened) {
        complain(QStringLiteral("impossible de lire %1").arg(inputName));
        return 1;
    }
    const QByteArray text = source.readAll();
    const Json record =
        Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (!record.is_object()) {
        complain(QStringLiteral("%1 ne contient pas une facture (un objet JSON)").arg(inputName));
        return 1;
    }

    QByteArray pdf;
    try {
        pdf = buildInvoicePdf(record);
    } catch (const PrintFailure &failure) {
        complain(QStringLiteral("impression impossible : ") + failure.text());
        return 1;
    }

    if (const std::optional<QString> failure = writeFileWhole(output, pdf)) {
        complain(*failure);
        return 1;
    }
    return 0;
}
