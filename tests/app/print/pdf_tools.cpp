/*
 * Starts external programs and turns their output into values that tests can compare. The PDF
 * readers all go through runTool(), which blocks until the program ends, and each reads the file
 * afresh from its path, so the file must be completely written first.
 */
#include "pdf_tools.h"

#include <QProcess>
#include <QTemporaryDir>

ToolRun runTool(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.start(program, arguments);
    ToolRun run;
    // Returns the untouched result, whose exit code is still -1.
    if (!process.waitForStarted(30000))
        return run;
    process.write(input);
    // Signals the end of input, without which a program that reads its standard input to the end
    // would keep waiting.
    process.closeWriteChannel();
    process.waitForFinished(120000);
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}

QString pdfText(const QString &path, int first, int last)
{
    QStringList arguments{QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(first)};
    if (last > 0)
        arguments << QStringLiteral("-l") << QString::number(last);
    arguments << path << QStringLiteral("-");
    return QString::fromUtf8(runTool(QStringLiteral("pdftotext"), arguments).out);
}

int pdfPageCount(const QString &path)
{
    const ToolRun run = runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path});
    // -1 can't be mistaken for a real page count.
    return run.exitCode == 0 ? run.out.trimmed().toInt() : -1;
}

bool containsInOrder(const QString &text, const QStringList &expected, QString *missing)
{
    qsizetype from = 0;
    for (const QString &part : expected) {
        const qsizetype at = text.indexOf(part, from);
        if (at < 0) {
            *missing = part;
            return false;
        }
        // Continues after the match, so a text expected twice needs two separate occurrences.
        from = at + part.size();
    }
    return true;
}

QByteArray pdfQrCodes(const QString &path)
{
    QTemporaryDir folder;
    const QString image = folder.filePath(QStringLiteral("page"));
    // -singlefile leaves the page number out of the name, so the picture is exactly page.png.
    if (runTool(QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"),
                 QStringLiteral("-singlefile"), path, image})
            .exitCode
        != 0)
        return {};
    return runTool(QStringLiteral("zbarimg"),
                   {QStringLiteral("--raw"), QStringLiteral("-q"), image + QStringLiteral(".png")})
        .out;
}
