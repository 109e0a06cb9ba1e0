// One data source of each fetcher build on its own (compiled once per build, CVTEST_BUILD the
// build's digits, replies encoded by cvdb-testserver's codec of its protocol): the rows it
// keeps when its requests write one key more than once (periods merged, a key repeated inside
// one reply), the periods of days whose midnight the local clock skips, the task texts of
// canceled requests and of wildcard expansions, a failed commit, and a source id too long to
// name a table.
#include "localzone.h"
#include "sourceharness.h"

#include "cvdb_api_version.h"

#include "cv_init.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QtTest>

#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#if CVTEST_BUILD == 151
#include "fetcherprofile15.h"
#else
#include "fetcherprofile14.h"
#endif

#if CVTEST_BUILD == 151
#include "protocol/statisticscodec.h"
#elif CVTEST_BUILD == 141
#include "protocol/statisticscodec14.h"
#elif CVTEST_BUILD == 140
#include "protocol/statisticscodec140.h"
#elif CVTEST_BUILD == 131
#include "protocol/statisticscodec131.h"
#elif CVTEST_BUILD == 130
#include "protocol/statisticscodec130.h"
#endif

namespace {

using TestModel::makeListNode;

#if CVTEST_BUILD == 151
const CVTestServer::StatisticsCodec buildCodec;
CVDataFetcher::FetcherProfile buildProfile()
{
    return CVDataFetcher::fetcherProfile15(CVDB_API_PROTOCOL_VERSION_15_1);
}
#elif CVTEST_BUILD == 141
const CVTestServer::StatisticsCodec14 buildCodec;
CVDataFetcher::FetcherProfile buildProfile()
{
    return CVDataFetcher::fetcherProfile14(CVDB_API_PROTOCOL_VERSION_14_1);
}
#elif CVTEST_BUILD == 140
const CVTestServer::StatisticsCodec140 buildCodec;
CVDataFetcher::FetcherProfile buildProfile()
{
    return CVDataFetcher::fetcherProfile14(CVDB_API_PROTOCOL_VERSION_14_0);
}
#elif CVTEST_BUILD == 131
const CVTestServer::StatisticsCodec131 buildCodec;
CVDataFetcher::FetcherProfile buildProfile()
{
    return CVDataFetcher::fetcherProfile14(CVDB_API_PROTOCOL_VERSION_13_1);
}
#elif CVTEST_BUILD == 130
const CVTestServer::StatisticsCodec130 buildCodec;
CVDataFetcher::FetcherProfile buildProfile()
{
    return CVDataFetcher::fetcherProfile14(CVDB_API_PROTOCOL_VERSION_13_0);
}
#endif

// Three days, one request each.
const char threeDays[] = "custom,2024-03-01 00:00,2024-03-04 00:00,00:00-23:59";

bool zoneKnown(const char *zone)
{
    return QFile::exists(QStringLiteral("/usr/share/zoneinfo/") + QLatin1String(zone));
}

// Turns every commit of a connection into a failure.
int refuseCommit(void *)
{
    return 1;
}

} // namespace

class tst_SourceRows : public QObject, public SourceHarness
{
    Q_OBJECT

public:
    tst_SourceRows();

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void periodsMerge_data();
    void periodsMerge();
    void keyRepeatedInOneReply_data();
    void keyRepeatedInOneReply();
    void daysWithoutMidnight_data();
    void daysWithoutMidnight();
    void totalsGraphDayWithoutMidnight();
    void canceledPeriodsLeaveTheirSubtaskCanceled();
    void wildcardSubtaskEndsWithItsChildren_data();
    void wildcardSubtaskEndsWithItsChildren();
    void failedCommitIsReported();
    void failedCommitStopsTheSource();
    void sourceIdLength_data();
    void sourceIdLength();

private:
    bool lacks(const QString &type) const;
    sqlite3 *sqliteHandle();
    // The texts of the stream's error messages.
    QStringList errors();
    // The list replies of a star list: a header, then children with children of their own.
    QByteArray children(const QList<QByteArray> &names, quint16 type) const;
};

tst_SourceRows::tst_SourceRows() : SourceHarness(buildProfile(), buildCodec)
{
}

void tst_SourceRows::initTestCase()
{
    QVERIFY(cv_init(0));
}

void tst_SourceRows::init()
{
    QVERIFY(startRun());
}

void tst_SourceRows::cleanup()
{
    endRun();
}

bool tst_SourceRows::lacks(const QString &type) const
{
    return buildProfile().missingSourceTypes.contains(type);
}

sqlite3 *tst_SourceRows::sqliteHandle()
{
    const QString connection =
        QStringLiteral("cvclient-") + QString::number(qintptr(database.get()));
    const QVariant handle = QSqlDatabase::database(connection, false).driver()->handle();
    if (QByteArray(handle.typeName()) != QByteArray("sqlite3*"))
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

QStringList tst_SourceRows::errors()
{
    QStringList found;
    for (const Message &message : stream()) {
        if (message.name == QLatin1String("error"))
            found << message.text();
    }
    return found;
}

QByteArray tst_SourceRows::children(const QList<QByteArray> &names, quint16 type) const
{
    QByteArray body = codec.listHeader(TestModel::ListHeader());
    for (const QByteArray &name : names)
        body += codec.listNode(makeListNode(name, type, 1, 0, { 1 }));
    return body;
}

void tst_SourceRows::periodsMerge_data()
{
    QTest::addColumn<QString>("definition");
    // The replies of the three days' requests, answered in the order of answerOrder.
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<QList<int>>("answerOrder");
    QTest::addColumn<QString>("select");
    QTest::addColumn<QList<QVariantList>>("stored");

    using TestModel::DurationNode;
    using TestModel::SubItemCounts;
    using TestModel::SubItemNode;
    using TestModel::SubscriberNode;
    const QByteArray durationHeader = codec.durationHeader(TestModel::ListHeader());
    const auto durations = [&](const QList<QPair<QByteArray, quint64>> &nodes) {
        QByteArray body = durationHeader;
        for (const auto &node : nodes)
            body += codec.durationNode(DurationNode { node.first, 0x202, 2, 0, node.second });
        return body;
    };
    // Durations add up, whatever order the days come in.
    QTest::newRow("durationlist")
        << QStringLiteral("type='durationlist' path='/Sales?Group/'")
        << QList<QByteArray>({ durations({ { "http", 10 }, { "dns", 5 } }),
                               durations({ { "http", 1 } }),
                               durations({ { "http", 100 }, { "ftp", 7 } }) })
        << QList<int>({ 2, 0, 1 })
        << "SELECT name, parent, splittype, duration FROM t ORDER BY name"
        << QList<QVariantList>({ { "dns", QVariant(), "Service", 5.0 },
                                 { "ftp", QVariant(), "Service", 7.0 },
                                 { "http", QVariant(), "Service", 111.0 } });
    QTest::newRow("durationlist without a key")
        << QStringLiteral("type='durationlist' path='/Sales?Group/' customkey=''")
        << QList<QByteArray>({ durations({ { "http", 10 } }), durations({ { "http", 1 } }),
                               durations({ { "http", 100 } }) })
        << QList<int>({ 0, 1, 2 }) << "SELECT name, duration FROM t"
        << QList<QVariantList>({ { "http", 111.0 } });
    // An item's totals add up.
    const auto item = [&](quint64 in, quint64 out) {
        return codec.listNode(makeListNode("Web", 0x201, 3, 0, { in, out }));
    };
    QTest::newRow("item")
        << QStringLiteral("type='item' path='/Sales?Group/Web?Host/'")
        << QList<QByteArray>({ item(10, 20), item(1, 2), item(100, 200) })
        << QList<int>({ 1, 2, 0 })
        << "SELECT name, parent, splittype, depth, Bytes_in, Bytes_out FROM t"
        << QList<QVariantList>({ { "Web", QVariant(), "Host", 0, 111.0, 222.0 } });
    // Counts of things at a time: the latest day's stands, even when it comes first.
    const auto subscribers = [&](const QList<QPair<QByteArray, quint32>> &nodes) {
        QByteArray body;
        for (const auto &node : nodes)
            body += codec.subscriberNode(SubscriberNode { node.first, 0x203, 2, node.second });
        return body;
    };
    QTest::newRow("subscribercountlist")
        << QStringLiteral("type='subscribercountlist' path='/Subscribers?Group/'")
        << QList<QByteArray>({ subscribers({ { "alice", 5 }, { "bob", 3 } }),
                               subscribers({ { "alice", 7 } }),
                               subscribers({ { "alice", 6 } }) })
        << QList<int>({ 2, 0, 1 })
        << "SELECT name, parent, splittype, subscriber_count FROM t ORDER BY name"
        << QList<QVariantList>({ { "alice", QVariant(), "Subscriber", 6.0 },
                                 { "bob", QVariant(), "Subscriber", 3.0 } });
    QTest::newRow("subscribercount")
        << QStringLiteral("type='subscribercount' path='/Subscribers?Group/alice?Subscriber/'")
        << QList<QByteArray>({ codec.subscriberCount(10), codec.subscriberCount(20),
                               codec.subscriberCount(30) })
        << QList<int>({ 2, 1, 0 })
        << "SELECT name, splittype, subscriber_count FROM t"
        << QList<QVariantList>({ { "alice", "StatisticsObject", 30 } });
    if (!lacks(QStringLiteral("subitemcountlist"))) {
        const auto subItems = [&](quint32 hosts, quint32 services) {
            return codec.subItemNode(SubItemNode { "Web", 0x201, 2,
                                                   SubItemCounts { 3, { hosts, services } } });
        };
        QTest::newRow("subitemcountlist")
            << QStringLiteral("type='subitemcountlist' path='/Sales?Group/'")
            << QList<QByteArray>({ subItems(1, 10), subItems(2, 20), subItems(3, 30) })
            << QList<int>({ 2, 0, 1 }) << "SELECT name, splittype, Host, Service FROM t"
            << QList<QVariantList>({ { "Web", "Host", 3, 30 } });
    }
    if (!lacks(QStringLiteral("subitemcount"))) {
        const auto counts = [&](quint32 hosts) {
            return codec.subItemCounts(SubItemCounts { 1, { hosts } });
        };
        QTest::newRow("subitemcount")
            << QStringLiteral("type='subitemcount' path='/Sales?Group/'")
            << QList<QByteArray>({ counts(4), counts(5), counts(6) })
            << QList<int>({ 1, 2, 0 }) << "SELECT name, splittype, Host FROM t"
            << QList<QVariantList>({ { "Sales", "Group", 6 } });
    }
}

// A source with several periods sends one request per day: a key the days share is one row.
void tst_SourceRows::periodsMerge()
{
    QFETCH(QString, definition);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(QList<int>, answerOrder);
    QFETCH(QString, select);
    QFETCH(QList<QVariantList>, stored);

    makeSource(QStringLiteral("<source id='t' task='1' interval='%1' %2/>")
                   .arg(QLatin1String(threeDays), definition));
    const QList<Sent> sent = channel->take();
    QCOMPARE(sent.size(), 3);
    for (int day : answerOrder)
        answer(sent.at(day).cid, { replies.at(day) });
    QCOMPARE(rows(select), stored);
    QVERIFY2(errors().isEmpty(), qPrintable(errors().value(0)));
    QVERIFY(!source->hasFailed());
    QCOMPARE(lastText(1), QStringLiteral("Done"));
}

void tst_SourceRows::keyRepeatedInOneReply_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<QString>("select");
    QTest::addColumn<QList<QVariantList>>("stored");
    QTest::addColumn<QString>("error");

    const QByteArray header = codec.listHeader(TestModel::ListHeader());
    const auto http = [&](quint64 bytes) {
        return codec.listNode(makeListNode("http", 0x202, 1, 0, { bytes }));
    };
    const QString repeated = QStringLiteral(
        "Error: Source t (list): Failed to insert values: the reply holds the key (http, NULL, "
        "Service, 0) more than once.");
    // Without a parent, as one path gives: the first reply is refused, as the table's key
    // refuses a repeated key with a parent.
    QTest::newRow("list, one path")
        << QStringLiteral("type='list' interval='day,2024-03-01' path='/Sales?Group/'")
        << QList<QByteArray>({ header + http(50) + http(100) })
        << "SELECT count(*) FROM sqlite_master WHERE name = 't'"
        << QList<QVariantList>({ { 0 } }) << repeated;
    QTest::newRow("list, the same path twice")
        << QStringLiteral("type='list' interval='day,2024-03-01' "
                          "path='/Sales?Group/;/Sales?Group/'")
        << QList<QByteArray>({ header + http(50) + http(100), header + http(5) })
        << "SELECT name, Bytes_in FROM t" << QList<QVariantList>({ { "http", 5.0 } })
        << repeated;
    // A key a reply updates twice.
    QTest::newRow("list, a stored key twice")
        << QStringLiteral("type='list' interval='day,2024-03-01' "
                          "path='/Sales?Group/;/Sales?Group/'")
        << QList<QByteArray>({ header + http(5), header + http(50) + http(100) })
        << "SELECT name, Bytes_in FROM t" << QList<QVariantList>({ { "http", 5.0 } })
        << repeated;
    QTest::newRow("list, two days")
        << QStringLiteral("type='list' interval='custom,2024-03-01 00:00,2024-03-03 00:00,"
                          "00:00-23:59' path='/Sales?Group/'")
        << QList<QByteArray>({ header + http(5), header + http(50) + http(100) })
        << "SELECT name, Bytes_in FROM t" << QList<QVariantList>({ { "http", 5.0 } })
        << repeated;
    const QByteArray alice = codec.subscriberNode(TestModel::SubscriberNode { "alice", 0x203,
                                                                              2, 4 });
    QTest::newRow("subscribercountlist")
        << QStringLiteral("type='subscribercountlist' interval='day,2024-03-01' "
                          "path='/Subscribers?Group/'")
        << QList<QByteArray>({ alice + alice }) << "SELECT name FROM t"
        << QList<QVariantList>()
        << "Error: Source t (subscribercountlist): Failed to insert values: the reply holds "
           "the key (alice, NULL, Subscriber) more than once.";
    const QByteArray durationHeader = codec.durationHeader(TestModel::ListHeader());
    const QByteArray dns =
        codec.durationNode(TestModel::DurationNode { "dns", 0x202, 2, 0, 9 });
    QTest::newRow("durationlist, two days")
        << QStringLiteral("type='durationlist' interval='custom,2024-03-01 00:00,"
                          "2024-03-03 00:00,00:00-23:59' path='/Sales?Group/'")
        << QList<QByteArray>({ durationHeader + dns + dns, durationHeader + dns })
        << "SELECT name, duration FROM t" << QList<QVariantList>({ { "dns", 9.0 } })
        << "Error: Source t (durationlist): Failed to insert values: the reply holds the key "
           "(dns, NULL, Service) more than once.";
}

// A key is one key inside a reply too, a NULL in it like any other value: a reply that holds
// it twice fails, and its rows are not written.
void tst_SourceRows::keyRepeatedInOneReply()
{
    QFETCH(QString, definition);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(QString, select);
    QFETCH(QList<QVariantList>, stored);
    QFETCH(QString, error);

    makeSource(QStringLiteral("<source id='t' task='1' %1/>").arg(definition));
    const QList<Sent> sent = channel->take();
    QCOMPARE(sent.size(), replies.size());
    for (int i = 0; i < sent.size(); ++i)
        answer(sent.at(i).cid, { replies.at(i) });
    QCOMPARE(rows(select), stored);
    const QStringList texts = errors();
    QCOMPARE(texts, QStringList({ error }));
    QVERIFY(source->hasFailed());
    QCOMPARE(lastText(1), QStringLiteral("Failed"));
}

void tst_SourceRows::daysWithoutMidnight_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QStringList>("dates");

    // 2024-09-08 begins at 01:00 in Santiago: the clock goes from 23:59:59 to 01:00.
    QTest::newRow("day") << "type='list' interval='day,2024-09-08'"
                         << QStringList({ "2024-09-08 to 2024-09-08" });
    QTest::newRow("every day of three")
        << "type='list' interval='custom,2024-09-07 00:00,2024-09-10 00:00,"
           "mon tue wed thu fri sat sun'"
        << QStringList({ "2024-09-07 00:00 to 2024-09-07 23:59",
                         "2024-09-08 01:00 to 2024-09-08 23:59",
                         "2024-09-09 00:00 to 2024-09-09 23:59" });
    QTest::newRow("hours of three days")
        << "type='durationlist' interval='custom,2024-09-07 00:00,2024-09-10 00:00,00:00-12:00'"
        << QStringList({ "2024-09-07 00:00 to 2024-09-07 12:00",
                         "2024-09-08 01:00 to 2024-09-08 12:00",
                         "2024-09-09 00:00 to 2024-09-09 12:00" });
    QTest::newRow("custom from its midnight")
        << "type='item' interval='custom,2024-09-08 00:00,2024-09-09 00:00'"
        << QStringList({ "2024-09-08 01:00 to 2024-09-09 00:00" });
    QTest::newRow("graph of the day before, to the next midnight")
        << "type='graph' numvalues='288' interval='day,2024-09-07'"
        << QStringList({ "2024-09-07 00:00 to 2024-09-08 01:00" });
    QTest::newRow("totals graph over the day")
        << "type='totalsgraph' interval='custom,2024-09-07,2024-09-10'"
        << QStringList({ "2024-09-07 to 2024-09-07", "2024-09-08 to 2024-09-08",
                         "2024-09-09 to 2024-09-09" });
}

// A day whose local midnight does not exist starts at its first instant.
void tst_SourceRows::daysWithoutMidnight()
{
    QFETCH(QString, definition);
    QFETCH(QStringList, dates);
    if (!zoneKnown("America/Santiago"))
        QSKIP("the time zone data of America/Santiago is not installed");
    LocalZone zone("America/Santiago");

    makeSource(QStringLiteral("<source id='t' task='1' path='/Sales?Group/Web?Host/' %1/>")
                   .arg(definition));
    QStringList sent;
    for (const Sent &command : channel->take()) {
        QVERIFY2(command.problem.isEmpty(), command.problem.constData());
        sent << QString::fromUtf8(command.query.start + " to " + command.query.end);
    }
    QCOMPARE(sent, dates);
    QVERIFY(errors().isEmpty());
    QVERIFY(!source->isSkipped());
}

// A totals graph's rows are stamped with the day's first instant.
void tst_SourceRows::totalsGraphDayWithoutMidnight()
{
    if (!zoneKnown("America/Santiago"))
        QSKIP("the time zone data of America/Santiago is not installed");
    LocalZone zone("America/Santiago");

    makeSource(QStringLiteral("<source id='t' task='1' type='totalsgraph' "
                              "interval='day,2024-09-08' path='/Sales?Group/Web?Host/'/>"));
    const QList<Sent> sent = channel->take();
    QCOMPARE(sent.size(), 1);
    answer(sent.first().cid, { codec.listHeader(TestModel::ListHeader())
                               + codec.listNode(makeListNode("Web", 0x201, 1, 0, { 42 })) });
    // 01:00 at -03:00.
    QCOMPARE(rows("SELECT timestamp, name, Bytes_in FROM t"),
             QList<QVariantList>({ { qint64(1725768000), "Web", 42.0 } }));
    QCOMPARE(lastText(1), QStringLiteral("Done"));
}

// Periods of a subtask that a cancel dropped were never fetched: the subtask does not end
// "Done" at 100 % when the periods still in flight come back.
void tst_SourceRows::canceledPeriodsLeaveTheirSubtaskCanceled()
{
    // Twelve days of one path: ten in flight, two queued, one subtask.
    makeSource(QStringLiteral("<source id='t' task='1' type='list' path='/Sales?Group/'"
                              " interval='custom,2024-03-01 00:00,2024-03-13 00:00,"
                              "00:00-23:59'/>"));
    const QList<Sent> sent = channel->take();
    QCOMPARE(sent.size(), 10);
    const int subtask = source->pendingRequest(sent.first().cid).taskId;
    QCOMPARE(subtask, 2);
    source->cancelPending();
    for (const Sent &command : sent)
        answer(command.cid, { children({ "Web" }, 0x201) });
    QVERIFY(source->isFinished());
    QCOMPARE(lastText(subtask), QStringLiteral("Canceled"));
    QCOMPARE(lastText(1), QStringLiteral("Canceled"));
    for (const Message &message : stream()) {
        if (message.name == QLatin1String("progress") && message.id() == QString::number(subtask))
            QCOMPARE(message.attributes.value("value").toString(), QStringLiteral("0"));
    }
    QCOMPARE(rows("SELECT name, Bytes_in FROM t"), QList<QVariantList>({ { "Web", 10.0 } }));
}

void tst_SourceRows::wildcardSubtaskEndsWithItsChildren_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("ending");

    QTest::newRow("one level") << "path='/Sales?Group/*?Host/' interval='day,2024-03-01'"
                               << false << "Done";
    QTest::newRow("two levels") << "path='/*?Group/*?Host/' interval='day,2024-03-01'" << false
                                << "Done";
    // Two children of six days: ten requests in flight, two dropped.
    QTest::newRow("canceled children")
        << "path='/Sales?Group/*?Host/' interval='custom,2024-03-01 00:00,2024-03-07 00:00,"
           "00:00-23:59'"
        << true << "Canceled";
}

// The subtask of a wildcard expansion shows "Fetching child data" while the requests of its
// children run, and ends with the last of them.
void tst_SourceRows::wildcardSubtaskEndsWithItsChildren()
{
    QFETCH(QString, definition);
    QFETCH(bool, cancel);
    QFETCH(QString, ending);

    makeSource(QStringLiteral("<source id='t' task='1' type='list' %1/>").arg(definition));
    // Star lists are answered with two children of the type asked for, other lists with one
    // child; the source is finished when nothing is left to answer.
    QSet<int> starTasks;
    bool canceled = false;
    for (int round = 0; round < 10 && !source->isFinished(); ++round) {
        const QList<Sent> sent = channel->take();
        if (sent.isEmpty())
            break;
        if (cancel && !canceled && source->queuedCount() > 0) {
            source->cancelPending();
            canceled = true;
        }
        for (const Sent &command : sent) {
            const CVDataFetcher::RequestProperties request =
                source->pendingRequest(command.cid);
            if (request.type == QLatin1String("starlist")) {
                starTasks.insert(request.taskId);
                const quint16 type = command.query.path == "/" ? 0x206 : 0x201;
                answer(command.cid, { children({ "A", "B" }, type) });
                // Its children run: the subtask stays open.
                QCOMPARE(lastText(request.taskId), QStringLiteral("Fetching child data"));
            } else {
                answer(command.cid, { children({ "x" }, 0x202) });
            }
        }
    }
    QVERIFY(source->isFinished());
    QCOMPARE(canceled, cancel);
    QVERIFY(!starTasks.isEmpty());
    for (int task : qAsConst(starTasks))
        QCOMPARE(lastText(task), ending);
    QCOMPARE(lastText(1), cancel ? QStringLiteral("Canceled") : QStringLiteral("Done"));
}

// A commit that fails (a full disk, here a refusing hook) is the source's error, with the
// database's text; its rows are not kept and the source fails.
void tst_SourceRows::failedCommitIsReported()
{
    sqlite3 *db = sqliteHandle();
    QVERIFY(db);

    makeSource(QStringLiteral("<source id='t' task='1' type='list' interval='day,2024-03-01' "
                              "path='/Sales?Group/'/>"));
    sqlite3_commit_hook(db, refuseCommit, nullptr);
    answerFirst({ children({ "Web" }, 0x201) }, QStringLiteral("SELECT 1"));
    sqlite3_commit_hook(db, nullptr, nullptr);
    const QStringList texts = errors();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().startsWith(QStringLiteral(
                 "Error: Source t (list): Failed to commit values: constraint failed")),
             qPrintable(texts.first()));
    QVERIFY(source->hasFailed());
    QCOMPARE(lastText(1), QStringLiteral("Failed"));
    // The reply made the table: it is gone with the reply.
    QCOMPARE(rows("SELECT count(*) FROM sqlite_master WHERE name = 't'"),
             QList<QVariantList>({ { 0 } }));
}

// A commit that fails ends the source's writing, even if the database could take a later
// reply: the rest of the failing command's replies and those of the others in flight are
// neither written nor reported, the queued requests are not sent, and the error is said once.
void tst_SourceRows::failedCommitStopsTheSource()
{
    sqlite3 *db = sqliteHandle();
    QVERIFY(db);
    // Twelve days of one path: ten in flight, two queued.
    makeSource(QStringLiteral("<source id='t' task='1' type='list' path='/Sales?Group/'"
                              " interval='custom,2024-03-01 00:00,2024-03-13 00:00,"
                              "00:00-23:59'/>"));
    const QList<Sent> sent = channel->take();
    QCOMPARE(sent.size(), 10);
    const QList<QByteArray> replies = { children({ "Web" }, 0x201), children({ "Mail" }, 0x201) };
    sqlite3_commit_hook(db, refuseCommit, nullptr);
    answer(sent.first().cid, replies);
    sqlite3_commit_hook(db, nullptr, nullptr);
    for (const Sent &command : sent.mid(1))
        answer(command.cid, replies);

    QCOMPARE(channel->take().size(), 0);
    const QStringList texts = errors();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().startsWith(QStringLiteral(
                 "Error: Source t (list): Failed to commit values: constraint failed")),
             qPrintable(texts.first()));
    QVERIFY(source->isFinished());
    QVERIFY(source->hasFailed());
    QCOMPARE(lastText(1), QStringLiteral("Failed"));
    QCOMPARE(lastText(2), QStringLiteral("Failed"));
    QCOMPARE(rows("SELECT count(*) FROM sqlite_master WHERE name = 't'"),
             QList<QVariantList>({ { 0 } }));
}

void tst_SourceRows::sourceIdLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("error");

    QTest::newRow("128 characters") << 128 << QString();
    QTest::newRow("129 characters")
        << 129
        << "Invalid data source id: " + QString(40, QLatin1Char('t'))
               + "... has 129 characters, more than 128.";
    QTest::newRow("5 MiB")
        << 5 * 1024 * 1024
        << "Invalid data source id: " + QString(40, QLatin1Char('t'))
               + "... has 5242880 characters, more than 128.";
}

// The id names the source's table: one longer than a table name is refused, named by its
// beginning.
void tst_SourceRows::sourceIdLength()
{
    QFETCH(int, length);
    QFETCH(QString, error);

    makeSource(QStringLiteral("<source id='%1' task='1' type='list' interval='day,2024-03-01' "
                              "path='/Sales?Group/'/>")
                   .arg(QString(length, QLatin1Char('t'))));
    QStringList texts;
    int longest = 0;
    for (const Message &message : stream()) {
        if (message.name == QLatin1String("error"))
            texts << message.text();
        longest = qMax(longest, message.text().size());
    }
    if (error.isEmpty()) {
        QVERIFY(texts.isEmpty());
        QVERIFY(!source->isSkipped());
        QCOMPARE(channel->take().size(), 1);
        return;
    }
    QCOMPARE(texts, QStringList({ error }));
    QVERIFY(longest < 200);
    QVERIFY(source->isSkipped());
    QVERIFY(source->isFinished());
    QCOMPARE(lastText(1), QStringLiteral("Skipped"));
    QCOMPARE(channel->take().size(), 0);
}

QTEST_GUILESS_MAIN(tst_SourceRows)
#include "tst_sourcerows.moc"
