// The end-to-end run of an older fetcher build that its test checks: cvdb-testserver of the
// build's protocol on two addresses, the second cutting every answer into data messages of at
// most 100 bytes; the sources of data/sources_kinds.xml fetched from the first into run.sqlite
// (with a frame log), and those of data/sources_graphs.xml from the second into pieces.sqlite.
#ifndef CVTEST_BUILDRUN_H
#define CVTEST_BUILDRUN_H

#include "fetcherrun.h"
#include "sourcetables.h"
#include "testserverprocess.h"

#include <QTemporaryDir>

#include <memory>

class BuildRun
{
public:
    static constexpr quint64 seed = 7;
    static constexpr int bulkHosts = 2000;
    static constexpr int runLimitMs = 300000;

    BuildRun(const char *program, const QString &protocol, const QString &mainAddress,
             const QString &smallRepliesAddress, SourceTables::GraphValues graphValues);
    ~BuildRun();

    // Starts both servers and runs the program against each (QTest failures as in the test's
    // initTestCase, which calls it); stop() ends the servers.
    void start();
    void stop();
    // The program against a server at address, into the file database below dir.
    FetcherRun run(const QString &address, const QString &database, const QString &sources);
    // Compares the table of a source in a run's database with the model's.
    void verifySourceTable(const QString &database, const QString &id);
    // The same for the current row of a tables test (addTableRows).
    void verifyRowSourceTable();
    // Both runs ended well: exit 0, no CVDB error, every task of sources_kinds.xml "Done" but
    // those of the source kinds the protocol lacks, and the banner first.
    void verifyRunsEndedWell(const QString &banner, const QList<int> &lackingTasks) const;
    // The sources of sources_kinds.xml of kinds the protocol lacks, in task order: each refused
    // as an unknown type with an error naming its task, skipped, its table holding the error alone.
    struct LackingKind
    {
        int task;
        const char *type;
        const char *id;
    };
    void verifyLackingKindsSkipped(const QList<LackingKind> &lacking) const;
    // Every request the main server saw fits its protocol's layouts, each frame code of asked
    // came at least once and none of neverAsked.
    void verifyRequests(const QList<int> &asked, const QList<int> &neverAsked) const;
    // The program refuses a server of the protocol other at address with the incompatibility
    // message between version (the program's) and other.
    void verifyRefuses(const QString &address, const QString &other, const QString &version);
    // The rows of a tables test: each source of sources_kinds.xml but those left out, in
    // run.sqlite, then each graph source in pieces.sqlite.
    static void addTableRows(const QStringList &leftOut = QStringList());
    static QStringList graphIds();

    const char *program;
    const QString protocol;
    const QString mainAddress;
    const QString smallRepliesAddress;
    QTemporaryDir dir;
    QString frameLog;
    FetcherRun kinds;
    FetcherRun graphsInPieces;

private:
    QStringList serverArguments(const QStringList &extra) const;

    std::unique_ptr<TestServerProcess> server;
    std::unique_ptr<TestServerProcess> smallReplies;
    TestModel::Model model { seed, bulkHosts };
    SourceTables wantedTables;
    QString readerDatabase;
};

#endif
