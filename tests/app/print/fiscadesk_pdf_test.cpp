// fiscadesk-pdf, the printout from a shell: the PDF written on success; on a bad record or an
// output that cannot be written, a French message, exit 1 and no file left behind.

#include "invoice_records.h"
#include "pdf_tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class FiscadeskPdf : public ::testing::Test
{
protected:
    // The program sits beside the test programs, in the build's bin folder.
    ToolRun run(const QStringList &arguments, const QByteArray &input = {})
    {
        return runTool(QCoreApplication::applicationDirPath() + QStringLiteral("/fiscadesk-pdf"),
                       arguments, input);
    }

    QString writeRecord(const QByteArray &text)
    {
        const QString path = folder.filePath(QStringLiteral("facture.json"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    QStringList folderEntries() const
    {
        return QDir(folder.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir folder;
};

TEST_F(FiscadeskPdf, WritesThePrintoutOfARecordReadFromAFileOrFromStandardInput)
{
    const QByteArray record = QByteArray::fromStdString(confirmedSale().dump());
    const QString output = folder.filePath(QStringLiteral("facture_42.pdf"));
    const std::pair<QStringList, QByteArray> invocations[] = {
        {{writeRecord(record), output}, {}},
        {{QStringLiteral("-"), output}, record},
    };
    for (const auto &[arguments, input] : invocations) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        QFile::remove(output);
        const ToolRun result = run(arguments, input);
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_TRUE(result.err.isEmpty());
        EXPECT_EQ(pdfPageCount(output), 1);
        EXPECT_TRUE(pdfText(output).contains(QStringLiteral("TEST-ABCD-EFGH-IJKL-MNOP-QRST")));
    }
}

TEST_F(FiscadeskPdf, ARecordThatIsNotAJsonObjectLeavesNoFile)
{
    const QString output = folder.filePath(QStringLiteral("sortie.pdf"));
    for (const QByteArray &record :
         {QByteArray("[1, 2]"), QByteArray("{\"id\": "), QByteArray("\"facture\""), QByteArray()}) {
        SCOPED_TRACE(record.toStdString());
        const ToolRun result = run({writeRecord(record), output});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(QString::fromUtf8(result.err).contains(QStringLiteral("objet JSON")))
            << result.err.toStdString();
        EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("facture.json")});
    }
}

TEST_F(FiscadeskPdf, ARecordThePdfWriterCannotTakeFailsWithItsReasonAndLeavesNoFile)
{
    // Twelve articles named by words longer than the PDF writer takes in one text.
    Json record = confirmedSale();
    for (int i = 0; i < 12; ++i)
        record["request"]["items"][i] = {
            {"name", std::string(65536, 'W')}, {"price", 100}, {"quantity", 1}, {"taxGroup", "A"}};
    const QString output = folder.filePath(QStringLiteral("facture.pdf"));
    const ToolRun result = run({writeRecord(QByteArray::fromStdString(record.dump())), output});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(result.err)
                    .startsWith(QStringLiteral("fiscadesk-pdf : impression impossible : ")))
        << result.err.toStdString();
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("facture.json")});
}

TEST_F(FiscadeskPdf, AnOutputThatCannotBeWrittenFailsWithoutLeavingAFile)
{
    const QString record = writeRecord(QByteArray::fromStdString(confirmedSale().dump()));
    // A file in a folder that does not exist, and a folder where the file should be.
    for (const QString &output :
         {folder.filePath(QStringLiteral("absent/facture.pdf")), folder.path()}) {
        SCOPED_TRACE(output.toStdString());
        const ToolRun result = run({record, output});
        EXPECT_EQ(result.exitCode, 1);
        // The message names the file, then the system's reason.
        EXPECT_TRUE(QString::fromUtf8(result.err)
                        .startsWith(QStringLiteral("fiscadesk-pdf : impossible d’écrire ") + output
                                    + QStringLiteral(" (")))
            << result.err.toStdString();
        EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("facture.json")});
    }
}

} // namespace
