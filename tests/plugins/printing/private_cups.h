#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A CUPS scheduler of the test's own, in a temporary folder: its own configuration, its socket
// in CUPS_SERVER (set for the whole test program), and one queue, the default, whose device
// keeps every job it receives. The machine's own scheduler and printers are never touched.
class PrivateCups
{
public:
    static constexpr char queue[] = "essai";

    PrivateCups();
    ~PrivateCups();
    PrivateCups(const PrivateCups &) = delete;
    PrivateCups &operator=(const PrivateCups &) = delete;

    // Empty when the scheduler runs; otherwise why it does not.
    const QString &failure() const { return m_failure; }
    void stop();

    struct Job
    {
        QString name;
        QByteArray document;
    };
    // The jobs that reached the queue's device so far, in order.
    QList<Job> receivedJobs() const;

private:
    void start();

    QTemporaryDir m_folder;
    QProcess m_cupsd;
    QString m_failure;
};
