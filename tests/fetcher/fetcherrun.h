// A fetcher program run as Tallyscope runs it: a child process whose cvipc stream is read as
// XML. Shared by the end-to-end tests of every fetcher build.
#ifndef CVTEST_FETCHERRUN_H
#define CVTEST_FETCHERRUN_H

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QXmlStreamAttributes>

// One element of the stream with its attributes.
struct StreamElement
{
    QString name;
    QXmlStreamAttributes attributes;

    QString value(const char *attribute) const { return attributes.value(attribute).toString(); }
};

struct FetcherRun
{
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray err;
    QList<StreamElement> elements;
    QString xmlError;

    QList<StreamElement> named(const QString &name) const;
    // The text attributes of the elements of a name.
    QStringList texts(const QString &name) const;
    // The last status text of a task.
    QString status(int task) const;
};

// The program from the build's bin/ (CV_BIN_DIR), run to its end or for at most limitMs; with
// signalAfterMs, it gets signalNumber that long after its start.
FetcherRun runFetcherProgram(const char *program, const QStringList &arguments, int limitMs,
                             int signalAfterMs = -1, int signalNumber = 0);

// The path of a program of the build's bin/ (CV_BIN_DIR).
QString fetcherProgram(const char *program);

// Waits at most limitMs for a started program to end and reads its stream.
FetcherRun finishFetcherRun(QProcess &process, int limitMs);

// A file of tests/fetcher/data (below CV_SOURCE_DIR), which the tests of every build share.
QString sharedFixture(const char *name);

// --server, --user and --password for the test server's default account.
QStringList loginArguments(const QString &address);

// What Tallyscope gives a fetcher for a run into an SQLite file: the log-in, --batch,
// --output-type=sqlite, --output and --async.
QStringList sqliteRunArguments(const QString &address, const QString &database);

// The standard output of the program run with --dumpfields and no sources, to its end or for
// at most limitMs.
QByteArray dumpFields(const char *program, const QString &address, const QString &database,
                      int limitMs);

// A run that ended well: exit code 0, a whole stream, no error or cvdberror, no sanitizer
// report, and the tasks 1 to tasks at "Done".
void verifyRunEndedWell(const FetcherRun &run, int tasks);

// The elements of one section of a --dumpfields document ("NAT", "fields/totals"), each as its
// name and attributes.
QStringList dumpedSection(const QByteArray &document, const QString &section);

#endif
