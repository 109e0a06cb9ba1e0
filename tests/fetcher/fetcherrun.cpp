/*
 * Starts a fetcher program from the build's bin directory as a child process, waits for it, and
 * turns its standard output into a flat list of the stream's second-level XML elements.
 * runFetcherProgram, or finishFetcherRun on a QProcess a test started itself, fills a FetcherRun
 * with the exit code, exit status, standard error, those elements and any XML parse error. named,
 * texts and status filter that element list, and verifyRunEndedWell combines them into one check.
 * dumpFields and dumpedSection do the same for a --dumpfields run, whose output is searched by
 * element path instead. Program and fixture paths come from the CV_BIN_DIR and CV_SOURCE_DIR
 * environment variables.
 */
#include "fetcherrun.h"

#include "testserverprocess.h"

#include <QDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <signal.h>

// Linear scan in stream order: an unknown name gives an empty list, and repeated elements are all
// kept.
QList<StreamElement> FetcherRun::named(const QString &name) const
{
    QList<StreamElement> found;
    for (const StreamElement &element : elements) {
        if (element.name == name)
            found << element;
    }
    return found;
}

// An element without a text attribute adds an empty string, so the list is as long as named(name).
QStringList FetcherRun::texts(const QString &name) const
{
    QStringList found;
    for (const StreamElement &element : named(name))
        found << element.value("text");
    return found;
}

// Each matching id overwrites text, so the last report wins: task 2 sent "Running" then "Done"
// gives "Done". With no match the result is empty, which verifyRunEndedWell rejects.
QString FetcherRun::status(int task) const
{
    QString text;
    for (const StreamElement &element : named(QStringLiteral("text"))) {
        if (element.value("id") == QString::number(task))
            text = element.value("value");
    }
    return text;
}

// If CV_SOURCE_DIR is unset the path starts at /tests/fetcher/data/, so the problem shows up later
// as a missing file.
QString sharedFixture(const char *name)
{
    return qEnvironmentVariable("CV_SOURCE_DIR") + QStringLiteral("/tests/fetcher/data/")
            + QLatin1String(name);
}

QStringList loginArguments(const QString &address)
{
    return { QStringLiteral("--server=") + address,
             QStringLiteral("--user=") + QLatin1String(TestServerProcess::defaultUser),
             QStringLiteral("--password=") + QLatin1String(TestServerProcess::defaultPassword) };
}

// On failure, QCOMPARE and QVERIFY return only from this helper, so a caller that goes on must
// check QTest::currentTestFailed() itself.
void verifyRunEndedWell(const FetcherRun &run, int tasks)
{
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    // Standard error becomes the failure message, so the child's own report appears in the test
    // log.
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.xmlError.isEmpty(), qPrintable(run.xmlError));
    // Any stderr text naming a sanitizer fails the run, even when the exit code is 0.
    QVERIFY2(!run.err.contains("Sanitizer"), run.err.constData());
    QCOMPARE(run.texts(QStringLiteral("error")), QStringList());
    QCOMPARE(run.named(QStringLiteral("cvdberror")).size(), 0);
    // Tasks are numbered from 1. With tasks 0 the loop does nothing.
    for (int task = 1; task <= tasks; ++task)
        QCOMPARE(run.status(task), QStringLiteral("Done"));
}

QStringList sqliteRunArguments(const QString &address, const QString &database)
{
    return loginArguments(address) + QStringList {
        QStringLiteral("--batch"),
        QStringLiteral("--output-type=sqlite"),
        QStringLiteral("--output=") + database,
        QStringLiteral("--async"),
    };
}

// On a timeout this returns an empty array instead of partial output, and the exit code is never
// checked.
QByteArray dumpFields(const char *program, const QString &address, const QString &database,
                      int limitMs)
{
    QProcess process;
    process.start(QDir(qEnvironmentVariable("CV_BIN_DIR")).filePath(QLatin1String(program)),
                  loginArguments(address)
                      << QStringLiteral("--batch") << QStringLiteral("--dumpfields")
                      << QStringLiteral("--input=") + sharedFixture("empty_sources.xml")
                      << QStringLiteral("--output=") + database);
    // waitForFinished is also false when the program could not start, so a missing binary gives an
    // empty result too.
    if (!process.waitForFinished(limitMs))
        return QByteArray();
    return process.readAllStandardOutput();
}

QString fetcherProgram(const char *program)
{
    return QDir(qEnvironmentVariable("CV_BIN_DIR")).filePath(QLatin1String(program));
}

// A negative signalAfterMs sends no signal. Otherwise only a child still running after
// signalAfterMs gets signalNumber. limitMs bounds the start and then, separately, the wait in
// finishFetcherRun, so the total can exceed it.
FetcherRun runFetcherProgram(const char *program, const QStringList &arguments, int limitMs,
                             int signalAfterMs, int signalNumber)
{
    QProcess process;
    process.start(fetcherProgram(program), arguments);
    // A failed start returns the default run (exit code -1, CrashExit), which verifyRunEndedWell
    // rejects.
    if (!process.waitForStarted(limitMs))
        return FetcherRun();
    if (signalAfterMs >= 0 && !process.waitForFinished(signalAfterMs))
        ::kill(pid_t(process.processId()), signalNumber);
    return finishFetcherRun(process, limitMs);
}

// On a timeout this returns the default run, leaves the process running and leaves it with the
// caller.
FetcherRun finishFetcherRun(QProcess &process, int limitMs)
{
    FetcherRun run;
    if (process.state() == QProcess::Starting && !process.waitForStarted(limitMs))
        return run;
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(limitMs))
        return run;
    run.exitCode = process.exitCode();
    run.exitStatus = process.exitStatus();
    run.err = process.readAllStandardError();
    QXmlStreamReader xml(process.readAllStandardOutput());
    // depth counts open elements, and the root is 1. Only elements at depth 2 are kept: in
    // <cvipc><text id="1"/><a><b/></a></cvipc>, text and a are kept but b is not.
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // The end tag is counted before the start-element filter skips it, so depth stays in step.
        if (token == QXmlStreamReader::EndElement)
            --depth;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (++depth == 2)
            run.elements << StreamElement { xml.name().toString(), xml.attributes() };
    }
    // A truncated stream, as from a killed child, sets xmlError but keeps the elements read before
    // the break.
    if (xml.hasError())
        run.xmlError = xml.errorString();
    return run;
}

// An element is kept when its joined path equals cvipc/mappings/<section> or lies below it. So
// "fields/totals" works as one section, and each kept element is written as its name followed by
// name=value pairs separated by spaces.
QStringList dumpedSection(const QByteArray &document, const QString &section)
{
    const QString root = QStringLiteral("cvipc/mappings/") + section;
    QStringList found;
    QXmlStreamReader xml(document);
    QStringList path;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement)
            path.removeLast();
        if (token != QXmlStreamReader::StartElement)
            continue;
        path << xml.name().toString();
        const QString at = path.join(QLatin1Char('/'));
        // The trailing slash stops section "NAT" from also matching a sibling such as "NATX".
        if (at != root && !at.startsWith(root + QLatin1Char('/')))
            continue;
        QStringList element { xml.name().toString() };
        for (const QXmlStreamAttribute &attribute : xml.attributes())
            element << attribute.name() + QLatin1Char('=') + attribute.value();
        found << element.join(QLatin1Char(' '));
    }
    return found;
}
