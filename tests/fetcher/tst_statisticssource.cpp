// One data source on its own: the commands it builds (decoded by cvdb-testserver's codec), the
// limit of commands in flight, its failures, and the tables it writes from replies encoded by
// the server's codec, read back from SQLite.
#include "fetcherprofile15.h"
#include "sourceharness.h"

#include "cvdb_api_statreader.h"

#include "cv_init.h"

#include <QDomDocument>
#include <QtTest>

#include <memory>

using CVDataFetcher::StatisticsSource;
using CVTestServer::StatisticsCodec;

namespace {

using TestModel::makeGraphRecord;
using TestModel::makeListNode;

// One codec instance serves the whole file. The harness constructor takes it, and the tests reach
// it through the harness member codec. They use it to encode replies and to decode the commands
// the fake channel records. Being at namespace scope, it exists before main creates the test
// object.
const StatisticsCodec codec15;

} // namespace

// Each private slot is a QtTest case. The slots lean on harness members: makeSource parses a
// source element, channel takes the commands sent so far, and answer feeds replies for a cid.
// stream gives the logged messages, lastText a task's latest status text, and rows and columns
// read the SQLite tables back.
class tst_StatisticsSource : public QObject, public SourceHarness
{
    Q_OBJECT

public:
    tst_StatisticsSource();

private slots:
    // QtTest calls initTestCase once before the first case, and init and cleanup around each case.
    // So every case starts from a run of its own, and cleanup still runs after a failed case.
    void initTestCase();
    void init();
    void cleanup();

    // Each _data slot fills a table of rows. QtTest then runs the slot of the same name once per
    // row, and that slot reads the columns with QFETCH.
    void commandsOfEachKind_data();
    void commandsOfEachKind();
    void mergedListSendsPathsLastFirst();
    void thresholdBlockHasOnePairPerBit();
    void tenCommandsInFlight();
    void cancelDropsQueuedRequestsAndKeepsThoseInFlight();
    void rejectedDefinitions_data();
    void rejectedDefinitions();
    void unsendableRequestFailsAtOnce();
    void tooLargeRequestIsNotSent_data();
    void tooLargeRequestIsNotSent();
    void unreadableReplyFailsItsRequest_data();
    void unreadableReplyFailsItsRequest();
    void serverErrorWritesCvdbError();
    void graphRowsFromEachRecordsOwnMasks();
    void graphIncludedFieldsKeepTheirValues();
    void graphKeepsTheFirstRecordOfEachTime();
    void rolledBackReplyFailsRequestAndSource();
    void totalsGraphReplyRollsBackWhenAnyRowFails();
    void fieldOfALaterReplyGetsItsColumn();
    void valuesAreStoredAsSent();
    void periodsAddUp();
    void severalPathsAddUp_data();
    void severalPathsAddUp();
};

// Every case shares this profile and codec; the state of each case comes from init instead.
tst_StatisticsSource::tst_StatisticsSource()
    : SourceHarness(CVDataFetcher::fetcherProfile15(0x4080), codec15)
{
}

void tst_StatisticsSource::initTestCase()
{
    // If cv_init fails here, QtTest skips every case.
    QVERIFY(cv_init(0));
}

void tst_StatisticsSource::init()
{
    // If startRun fails, QVERIFY ends init and the body of the case does not run.
    QVERIFY(startRun());
}

void tst_StatisticsSource::cleanup()
{
    // endRun also runs after a failed case, so the next init starts from its own run.
    endRun();
}

void tst_StatisticsSource::commandsOfEachKind_data()
{
    // A row gives the attributes spliced into the source element and what the single decoded
    // command must hold. That is its code, its path, its split type, and a check string of the
    // fields only its kind has. The check string is empty for kinds with no such fields.
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<quint16>("splitType");
    QTest::addColumn<QString>("check");

    // Paths ending in a ?Host element expect this split type; those ending in ?Group expect
    // TestModel::GroupType.
    const quint16 host = TestModel::HostType;
    QTest::newRow("list") << "type='list' path='/Sales?Group/Web?Host/'" << 0x19a02u
                          << QByteArray("/Sales?Group/Web?Host/") << host << "";
    // commandsOfEachKind builds the check from maxResult and sortOrder. For sortorder 'Ascending'
    // the command must carry 4294967295 exactly as sent.
    QTest::newRow("list with maxresult")
        << "type='list' path='/Sales?Group/' maxresult='50' sortorder='Ascending' "
           "sortby='Bytes in'"
        << 0x19a06u << QByteArray("/Sales?Group/") << quint16(TestModel::GroupType)
        << "max 50 order 4294967295";
    // The next two rows differ mainly in case. 'size' with usage 'true' gives mode 1 and usage 1.
    // 'Size' gives mode 2, and 'TRUE' reads as usage 0, so these values are matched with their
    // case.
    QTest::newRow("graph") << "type='graph' path='/Sales?Group/Web?Host/' numvalues='24' "
                              "mode='size' usage='true'"
                           << 0x19a03u << QByteArray("/Sales?Group/Web?Host/") << host
                           << "values 24 mode 1 usage 1";
    QTest::newRow("graph mode Size") << "type='graph' path='/Sales?Group/' mode='Size' "
                                        "usage='TRUE' numvalues='5'"
                                     << 0x19a03u << QByteArray("/Sales?Group/")
                                     << quint16(TestModel::GroupType)
                                     << "values 5 mode 2 usage 0";
    QTest::newRow("item") << "type='item' path='/Sales?Group/Web?Host/'" << 0x19a05u
                          << QByteArray("/Sales?Group/Web?Host/") << host << "";
    // A subscriber count on a Group path expects split type 0. The subscriber count list and graph
    // on the same path expect the Group type.
    QTest::newRow("subscribercount") << "type='subscribercount' path='/Subscribers?Group/'"
                                     << 0x19a0eu << QByteArray("/Subscribers?Group/")
                                     << quint16(0) << "";
    QTest::newRow("subscribercountlist")
        << "type='subscribercountlist' path='/Subscribers?Group/'" << 0x19a0fu
        << QByteArray("/Subscribers?Group/") << quint16(TestModel::GroupType) << "";
    // The type name in mixed case is still accepted. Type names compare without case, even though
    // mode and usage values do not.
    QTest::newRow("subscribercountgraph")
        << "type='SubscriberCountGraph' path='/Subscribers?Group/' numvalues='12'" << 0x19a10u
        << QByteArray("/Subscribers?Group/") << quint16(TestModel::GroupType) << "values 12";
    QTest::newRow("recursivelist")
        << "type='recursivelist' path='/Sales?Group/' depth='3'" << 0x19a13u
        << QByteArray("/Sales?Group/") << quint16(TestModel::GroupType) << "depth 3";
    QTest::newRow("durationlist") << "type='durationlist' path='/Sales?Group/'" << 0x19a0cu
                                  << QByteArray("/Sales?Group/")
                                  << quint16(TestModel::GroupType) << "";
    QTest::newRow("subitemcount") << "type='subitemcount' path='/Sales?Group/'" << 0x19a09u
                                  << QByteArray("/Sales?Group/")
                                  << quint16(TestModel::GroupType) << "";
    QTest::newRow("subitemcountlist") << "type='subitemcountlist' path='/Sales?Group/'"
                                      << 0x19a16u << QByteArray("/Sales?Group/")
                                      << quint16(TestModel::GroupType) << "";
    // A totals graph of a Host object sends the list command for its parent path. It still keeps
    // the Host split type of the path it was given.
    QTest::newRow("totalsgraph lists the parent")
        << "type='totalsgraph' path='/Sales?Group/Web?Host/'" << 0x19a02u
        << QByteArray("/Sales?Group/") << host << "";
    // A '*' element makes the source list the parent path with the parent's Group split, instead
    // of sending the wildcard.
    QTest::newRow("star list of a wildcard")
        << "type='list' path='/Sales?Group/*?Host/'" << 0x19a02u << QByteArray("/Sales?Group/")
        << quint16(TestModel::GroupType) << "";
    // 'None ', with a capital and a trailing blank, still turns expansion off. The wildcard path
    // goes out unchanged, with the Host split type.
    QTest::newRow("wildcard with pathexpand none")
        << "type='list' path='/Sales?Group/*?Host/' pathexpand='None '" << 0x19a02u
        << QByteArray("/Sales?Group/*?Host/") << host << "";
    // For an item the wildcard is expanded whatever pathexpand says. The command sent is the
    // parent's list command, not the item command.
    QTest::newRow("item wildcard ignores pathexpand")
        << "type='item' path='/Sales?Group/*?Host/' pathexpand='none'" << 0x19a02u
        << QByteArray("/Sales?Group/") << quint16(TestModel::GroupType) << "";
}

void tst_StatisticsSource::commandsOfEachKind()
{
    QFETCH(QString, attributes);
    QFETCH(quint32, code);
    QFETCH(QByteArray, path);
    QFETCH(quint16, splitType);
    QFETCH(QString, check);

    // The interval 'day,2024-03-01' gives one period and the path gives one request, so exactly
    // one command is expected.
    makeSource(QStringLiteral("<source id='kinds' task='3' interval='day,2024-03-01' %1/>")
                   .arg(attributes));
    const QList<Sent> sent = channel->take();
    QCOMPARE(sent.size(), 1);
    const Sent &command = sent.first();
    // A non-empty problem means the server's codec could not decode the command; its text becomes
    // the failure message.
    QVERIFY2(command.problem.isEmpty(), command.problem.constData());
    QCOMPARE(command.code, code);
    QCOMPARE(command.query.path, path);
    QCOMPARE(command.query.splitType, splitType);
    QCOMPARE(command.query.start, QByteArray("2024-03-01"));
    QCOMPARE(command.query.end, QByteArray("2024-03-01"));
    // Each request gets a task of its own, numbered above the source's task 3.
    QCOMPARE(source->pendingRequest(command.cid).taskId > 3, true);
    QString details;
    // details is built in the same layout as the check column, so one compare covers the fields of
    // each kind. For codes not listed here it stays empty and must match an empty check.
    if (code == 0x19a06) {
        details = QStringLiteral("max %1 order %2").arg(command.query.maxResult)
                      .arg(command.query.sortOrder);
    } else if (code == 0x19a03) {
        details = QStringLiteral("values %1 mode %2 usage %3").arg(command.query.numValues)
                      .arg(command.query.graphMode).arg(command.query.usage);
    } else if (code == 0x19a10) {
        details = QStringLiteral("values %1").arg(command.query.numValues);
    } else if (code == 0x19a13) {
        details = QStringLiteral("depth %1").arg(command.query.depth);
    }
    QCOMPARE(details, check);
    // Right after sending, the request's own task reads this text.
    QCOMPARE(lastText(source->pendingRequest(command.cid).taskId),
             QStringLiteral("Awaiting server response"));
}

void tst_StatisticsSource::mergedListSendsPathsLastFirst()
{
    // There are five path children. One gives its path as text, and one has a path attribute that
    // wins over its text. One is blank, one has a wildcard, and the last comes after an unknown
    // threshold element. The blank and wildcard paths are skipped, and the three kept go out in
    // one command in reverse document order.
    makeSource(QStringLiteral(
        "<source id='merged' task='1' type='mergedlist' interval='day,2024-03-01' operand='OR'"
        " data='FALSE'><path>/Sales?Group/</path><path path='/Lab?Group/'>ignored</path>"
        "<path>  </path><path>/x/*?Host/</path><threshold field='Flows'/>"
        "<path>/Links?ChannelGroup/</path></source>"));
    const QList<Sent> sent = channel->take();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().code, 0x19a1fu);
    QCOMPARE(sent.first().query.paths,
             QVector<QByteArray>({ "/Links?ChannelGroup/", "/Lab?Group/", "/Sales?Group/" }));
    // "OR" in capitals is no "or", "FALSE" no "false".
    QCOMPARE(sent.first().query.operand, quint8(1));
    QCOMPARE(sent.first().query.withData, quint8(1));
    // Errors and warnings are gathered in stream order, which follows the order of the child
    // elements.
    QStringList problems;
    for (const Message &message : stream()) {
        if (message.name == QLatin1String("error") || message.name == QLatin1String("warning"))
            problems << message.text();
    }
    QCOMPARE(problems,
             QStringList({ "Merged list path entry is empty, skipping.",
                           "Wildcard expansion not supported in merged list calls, skipping "
                           "path: /x/*?Host/",
                           "Skipping unknown child element \"threshold\" in source: merged" }));
}

void tst_StatisticsSource::thresholdBlockHasOnePairPerBit()
{
    // Out of bit order, an unknown name and a graph field's name (no threshold field).
    makeSource(QStringLiteral(
        "<source id='limits' task='1' type='list' interval='day,2024-03-01'"
        " path='/Sales?Group/;/Lab?Group/'>"
        "<threshold field='Flows' minimum='5' maximum='900000'/>"
        "<threshold field='No such field' minimum='1'/>"
        "<threshold field='Bytes in' minimum='100' maximum='abc'/>"
        "<threshold field='Sessions' minimum='2'/>"
        "</source>"));
    // The ';' in path gives two paths, hence two commands, each carrying the same threshold block.
    const QList<Sent> sent = channel->take();
    QCOMPARE(sent.size(), 2);
    for (const Sent &command : sent) {
        QVERIFY2(command.problem.isEmpty(), command.problem.constData());
        // Only the two total fields are kept, in bit order rather than document order. Bit 0 is
        // Bytes in, with minimum 100, and bit 9 is Flows, with minimum 5. The maximum 'abc' cannot
        // be read and goes out as 0, beside 900000 for Flows.
        QCOMPARE(command.query.thresholds.fieldMask, (1u << 0) | (1u << 9));
        QCOMPARE(command.query.thresholds.minimums, QVector<float>({ 100, 5 }));
        QCOMPARE(command.query.thresholds.maximums, QVector<float>({ 0, 900000 }));
    }
    QStringList warnings;
    for (const Message &message : stream()) {
        if (message.name == QLatin1String("warning"))
            warnings << message.text();
    }
    // Only the two refused names warn; the unreadable maximum adds no warning.
    QCOMPARE(warnings, QStringList({
        "Source limits: threshold field \"No such field\" is no total field of the object "
        "type, ignoring it.",
        "Source limits: threshold field \"Sessions\" is no total field of the object type, "
        "ignoring it." }));
}

void tst_StatisticsSource::tenCommandsInFlight()
{
    // Twelve days, one list request each.
    makeSource(QStringLiteral(
        "<source id='twelve' task='1' type='list' path='/Sales?Group/'"
        " interval='custom,2024-03-01 00:00,2024-03-13 00:00,00:00-23:59'/>"));
    // The interval gives twelve daily periods, one request each. Ten go out at once and two wait,
    // so at most ten are in flight.
    QList<Sent> sent = channel->take();
    QCOMPARE(sent.size(), 10);
    QCOMPARE(source->pendingCount(), 10);
    QCOMPARE(source->queuedCount(), 2);
    QCOMPARE(sent.first().query.start, QByteArray("2024-03-01 00:00"));

    // Answering any request in flight, here the fourth, frees one slot. The eleventh period,
    // starting 2024-03-11, goes out and ten are in flight again. An answer with no reply bodies
    // ends its request without data.
    answer(sent.at(3).cid, {});
    QList<Sent> next = channel->take();
    QCOMPARE(next.size(), 1);
    QCOMPARE(next.first().query.start, QByteArray("2024-03-11 00:00"));
    QCOMPARE(source->pendingCount(), 10);
    // Two more answers free two slots, but only one request is left to send. That leaves 10 - 2 +
    // 1 = 9 in flight and none queued. The source is not finished while nine remain.
    answer(sent.at(0).cid, {});
    answer(sent.at(1).cid, {});
    QCOMPARE(channel->take().size(), 1);
    QCOMPARE(source->queuedCount(), 0);
    QCOMPARE(source->pendingCount(), 9);
    QVERIFY(!source->isFinished());
}

void tst_StatisticsSource::cancelDropsQueuedRequestsAndKeepsThoseInFlight()
{
    // Ten days on two paths: the first path's ten commands go out, the second's wait.
    makeSource(QStringLiteral(
        "<source id='c' task='1' type='graph' numvalues='1'"
        " path='/Sales?Group/Web?Host/;/Sales?Group/Mail?Host/'"
        " interval='custom,2024-03-01 00:00,2024-03-11 00:00,00:00-23:59'/>"));
    // Two paths over ten days make twenty requests: ten sent and ten queued.
    const QList<Sent> sent = channel->take();
    QCOMPARE(sent.size(), 10);
    QCOMPARE(source->queuedCount(), 10);
    QSignalSpy finished(source.get(), &CVDataFetcher::DataSource::loadingFinished);

    // Canceling drops only the queued ten. The ten in flight stay pending, and loadingFinished is
    // not emitted while they are.
    source->cancelPending();
    QCOMPARE(source->queuedCount(), 0);
    QCOMPARE(source->pendingCount(), 10);
    QCOMPARE(lastText(3), QStringLiteral("Canceled"));
    QCOMPARE(lastText(1), QStringLiteral("Canceled"));
    QCOMPARE(finished.count(), 0);

    // The single graph record at time 100 sets bit 0, the integer field Sessions, to 7. The
    // header's first argument matches the record count here, as it does in the other graph tests.
    const TestModel::GraphRecord record = makeGraphRecord(100, 1u << 0, { 7 }, {}, 0, {});
    answer(sent.first().cid, { codec.graphHeader(1, 5, 2, 0) + codec.graphRecord(record) });
    // The other nine requests in flight end with no data.
    for (int i = 1; i < sent.size(); ++i)
        answer(sent.at(i).cid, {});
    // With the queue emptied, the answers send no further command.
    QVERIFY(channel->take().isEmpty());
    // Replies to requests still in flight are written after cancel, so the first request's record
    // lands in table c.
    QCOMPARE(rows("SELECT timestamp, Sessions FROM c"), QList<QVariantList>({ { 100, 7 } }));
    QCOMPARE(lastText(2), QStringLiteral("Done"));
    // loadingFinished fires once, after the last answer to a request in flight. The source's task
    // keeps its Canceled text, and cancel does not count as failure.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(lastText(1), QStringLiteral("Canceled"));
    QVERIFY(!source->hasFailed());
}

void tst_StatisticsSource::rejectedDefinitions_data()
{
    // A row gives a source element and the error it must log. dropped says whether the logged
    // queries include a DROP TABLE.
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("dropped");

    // For the id and custom key rows no DROP TABLE query may appear in the log. The DROP TABLE
    // written inside the given text therefore never shows up as a logged query.
    QTest::newRow("id with SQL") << "<source id='t; DROP TABLE x' task='1' type='list' "
                                    "interval='day,last' path='/Sales?Group/'/>"
                                 << "Invalid data source id: t; DROP TABLE x" << false;
    QTest::newRow("id with a blank") << "<source id='my list' task='1' type='list' "
                                        "interval='day,last' path='/Sales?Group/'/>"
                                     << "Invalid data source id: my list" << false;
    QTest::newRow("customkey with a statement")
        << "<source id='keyed' task='1' type='list' interval='day,last' path='/Sales?Group/' "
           "customkey='PRIMARY KEY (name)); DROP TABLE y; --'/>"
        << "Invalid data source (keyed), the custom key \"PRIMARY KEY (name)); DROP TABLE y; "
           "--\" is no key over column names."
        << false;
    // 300 reads as a number but is above 255, so its message differs from the one for text that is
    // no number from 0 to 255.
    QTest::newRow("depth 300") << "<source id='deep' task='1' type='recursivelist' "
                                  "interval='day,last' path='/Sales?Group/' depth='300'/>"
                               << "Invalid data source (deep), depth 300 is above 255." << true;
    // 4294967296 is one above the largest 32-bit unsigned value. It is refused as no number, just
    // as -1 is, and a leading '+' on maxresult.
    QTest::newRow("depth 4294967296")
        << "<source id='deep' task='1' type='recursivelist' interval='day,last' "
           "path='/Sales?Group/' depth='4294967296'/>"
        << "Invalid data source (deep), the attribute depth (\"4294967296\") is no number from "
           "0 to 255."
        << true;
    QTest::newRow("depth -1")
        << "<source id='deep' task='1' type='recursivelist' interval='day,last' "
           "path='/Sales?Group/' depth='-1'/>"
        << "Invalid data source (deep), the attribute depth (\"-1\") is no number from 0 to 255."
        << true;
    QTest::newRow("numvalues -1")
        << "<source id='g' task='1' type='graph' interval='day,last' path='/Sales?Group/' "
           "numvalues='-1'/>"
        << "Invalid data source (g), the attribute numvalues (\"-1\") is no number from 0 to "
           "4294967295."
        << true;
    QTest::newRow("numvalues of 20 digits")
        << "<source id='g' task='1' type='subscribercountgraph' interval='day,last' "
           "path='/Sales?Group/' numvalues='12345678901234567890'/>"
        << "Invalid data source (g), the attribute numvalues (\"12345678901234567890\") is no "
           "number from 0 to 4294967295."
        << true;
    QTest::newRow("maxresult +5")
        << "<source id='m' task='1' type='list' interval='day,last' path='/Sales?Group/' "
           "maxresult='+5'/>"
        << "Invalid data source (m), the attribute maxresult (\"+5\") is no number from 0 to "
           "4294967295."
        << true;
    // Daily periods from 1970-01-01 to 9999-12-31 count 2932896, far above the limit of 100000.
    QTest::newRow("custom interval of 2,932,896 days")
        << "<source id='ages' task='1' type='list' path='/Sales?Group/' interval='custom,"
           "1970-01-01 00:00,9999-12-31 00:00,mon tue wed thu fri sat sun'/>"
        << "Invalid data source (ages), the interval \"custom,1970-01-01 00:00,9999-12-31 00:00,"
           "mon tue wed thu fri sat sun\" gives 2932896 periods, more than 100000."
        << true;
    QTest::newRow("unreadable period")
        << "<source id='when' task='1' type='list' interval='custom,2024-13-45 00:00,"
           "2024-03-02 00:00' path='/Sales?Group/'/>"
        << "Invalid data source (when), the interval \"custom,2024-13-45 00:00,2024-03-02 "
           "00:00\" holds a period that cannot be read."
        << true;
    QTest::newRow("no path") << "<source id='nopath' task='1' type='list' interval='day,last'/>"
                             << "No paths are defined in source nopath, skipping." << true;
    QTest::newRow("no interval") << "<source id='never' task='1' type='list' path='/a/'/>"
                                 << "Invalid data source (never), no valid interval was found."
                                 << true;
    // The type is not trimmed: ' list' is unknown, and the message keeps the blank, so two spaces
    // follow "type".
    QTest::newRow("type with a blank")
        << "<source id='odd' task='1' type=' list' interval='day,last' path='/a/'/>"
        << "Unknown datasource type  list, skipping." << true;
    // An unknown sortby name is an error, yet the source still sends its requests.
    QTest::newRow("sortby of neither kind")
        << "<source id='sorted' task='1' type='list' interval='day,last' path='/Sales?Group/' "
           "maxresult='5' sortby='Nothing'/>"
        << "Invalid data source (sorted), invalid type (Nothing) in \"sortby\" attribute."
        << true;
}

void tst_StatisticsSource::rejectedDefinitions()
{
    QFETCH(QString, definition);
    QFETCH(QString, error);
    QFETCH(bool, dropped);

    makeSource(definition);
    QVERIFY(source->isSkipped());
    // A source whose sort field is refused still runs its requests.
    for (const Sent &sent : channel->take())
        answer(sent.cid, {});
    // Other errors may be logged too, so the expected one is found with contains. A failing check
    // prints all of them.
    QStringList errors;
    bool dropRan = false;
    for (const Message &message : stream()) {
        if (message.name == QLatin1String("error"))
            errors << message.text();
        if (message.name == QLatin1String("debug")
            && message.text().startsWith("Query: DROP TABLE"))
            dropRan = true;
    }
    QVERIFY2(errors.contains(error), qPrintable(errors.join("\n")));
    QCOMPARE(dropRan, dropped);
    // The source's task reads Skipped, and the source is finished once any requests it sent are
    // answered.
    QCOMPARE(lastText(1), QStringLiteral("Skipped"));
    QVERIFY(source->isFinished());
}

void tst_StatisticsSource::unsendableRequestFailsAtOnce()
{
    // The source is built by hand rather than with makeSource, so the channel can be marked broken
    // before parseDefinition sends anything. Task 1 is registered by hand as well.
    QDomDocument document;
    document.setContent(QStringLiteral("<source id='lost' task='1' type='graph' "
                                       "interval='day,2024-03-01' path='/Sales?Group/'/>"));
    tasks->registerTask(1);
    auto fake = std::make_unique<FakeChannel>(codec);
    fake->broken = true;
    // channel keeps a plain pointer to the fake, taken before ownership moves into the source.
    channel = fake.get();
    source.reset(new StatisticsSource(std::move(fake), fields.get(), database.get(), tasks.get(),
                                      serializer->xmlWriter()));
    QSignalSpy finished(source.get(), &CVDataFetcher::DataSource::loadingFinished);
    // The failed send happens inside parseDefinition. By the time it returns, loadingFinished has
    // fired once and nothing is pending. The source's task and its request's task 2 both read
    // Failed.
    source->parseDefinition(document.documentElement());
    QCOMPARE(finished.count(), 1);
    QVERIFY(source->hasFailed());
    QCOMPARE(source->pendingCount(), 0);
    QCOMPARE(lastText(1), QStringLiteral("Failed"));
    QCOMPARE(lastText(2), QStringLiteral("Failed"));
}

void tst_StatisticsSource::tooLargeRequestIsNotSent_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("type");

    // The 50,000 bytes of name alone exceed the 32768 bytes of one message.
    const QString longPath = QStringLiteral("/") + QString(50000, QLatin1Char('a'))
                             + QStringLiteral("?Host/");
    QTest::newRow("path of 50,000 bytes")
        << "<source id='big' task='1' type='list' interval='day,2024-03-01' path='" + longPath
               + "'/>"
        << "list";
    // Each element such as '/e0?Host' takes at least 8 bytes, so 10,000 of them exceed 80,000
    // bytes.
    QString deepPath;
    for (int i = 0; i < 10000; ++i)
        deepPath += QStringLiteral("/e%1?Host").arg(i);
    QTest::newRow("path of 10,000 elements")
        << "<source id='big' task='1' type='graph' interval='day,2024-03-01' path='" + deepPath
               + "/'/>"
        << "graph";
    // Each path '/Sales?Group/hN?Host/' takes at least 21 bytes, so 10,000 paths together exceed
    // 210,000 bytes.
    QString merged = QStringLiteral("<source id='big' task='1' type='mergedlist' "
                                    "interval='day,2024-03-01'>");
    for (int i = 0; i < 10000; ++i)
        merged += QStringLiteral("<path>/Sales?Group/h%1?Host/</path>").arg(i);
    QTest::newRow("merged list of 10,000 paths") << merged + "</source>" << "mergedlist";
}

void tst_StatisticsSource::tooLargeRequestIsNotSent()
{
    QFETCH(QString, definition);
    QFETCH(QString, type);

    makeSource(definition);
    // A request too large for one message is not sent, and the source at once finishes failed with
    // a single error.
    QCOMPARE(channel->take().size(), 0);
    QVERIFY(source->isFinished());
    QVERIFY(source->hasFailed());
    QCOMPARE(lastText(1), QStringLiteral("Failed"));
    QStringList errors;
    for (const Message &message : stream()) {
        if (message.name == QLatin1String("error"))
            errors << message.text();
    }
    QCOMPARE(errors.size(), 1);
    // Only the start and end of the error are checked, since the path between them runs to many
    // kilobytes. On failure QVERIFY2 prints 300 characters of the side checked.
    QVERIFY2(errors.first().startsWith(QStringLiteral("Source big (%1): the request for /")
                                           .arg(type)),
             qPrintable(errors.first().left(300)));
    QVERIFY2(errors.first().endsWith(QStringLiteral("... is too large: it needs more than the "
                                                    "32768 bytes of one message, so it is not "
                                                    "sent.")),
             qPrintable(errors.first().right(300)));
}

void tst_StatisticsSource::unreadableReplyFailsItsRequest_data()
{
    QTest::addColumn<QByteArray>("body");

    // Each row spoils a well-formed list reply made of this header and the Web node.
    const QByteArray header = codec.listHeader(TestModel::ListHeader());
    const QByteArray web = codec.listNode(makeListNode("Web", TestModel::HostType, 1, 0, { 5 }));
    // The node's first four bytes become 00000100, which the row name gives as a name count past
    // the payload. The other rows cut the reply six bytes into the node, two bytes into the
    // header, or three bytes before the node's end.
    QTest::newRow("name count past the payload")
        << header + QByteArray::fromHex("00000100") + web.mid(4);
    QTest::newRow("cut inside the first name") << header + web.left(6);
    QTest::newRow("header cut after 2 bytes") << header.left(2);
    QTest::newRow("values cut short") << header + web.chopped(3);
}

void tst_StatisticsSource::unreadableReplyFailsItsRequest()
{
    QFETCH(QByteArray, body);

    makeSource(QStringLiteral("<source id='bad' task='1' type='list' "
                              "interval='day,2024-03-01' path='/Sales?Group/'/>"));
    // value(0) yields a default Sent if nothing was sent, so the checks below fail instead of
    // reading past the list.
    const Sent sent = channel->take().value(0);
    const int task = source->pendingRequest(sent.cid).taskId;
    const QByteArray mail = codec.listNode(makeListNode("Mail", TestModel::HostType, 1, 0, { 6 }));
    // A later reply of the same command is not written either: its records may not start
    // where the broken reply left off.
    answer(sent.cid, { body, mail });
    QVERIFY(source->isFinished());
    QVERIFY(source->hasFailed());
    QCOMPARE(lastText(task), QStringLiteral("Failed"));
    QCOMPARE(lastText(1), QStringLiteral("Failed"));
    // Not even the table is left: sqlite_master holds no entry named 'bad'.
    QCOMPARE(rows("SELECT COUNT(*) FROM sqlite_master WHERE name = 'bad'"),
             QList<QVariantList>({ { 0 } }));
    QStringList errors;
    for (const Message &message : stream()) {
        if (message.name == QLatin1String("error"))
            errors << message.text();
    }
    // Exactly one error is logged, though two replies came.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(QStringLiteral("Source bad (list): a reply to the request "
                                                      "for /Sales?Group/ cannot be read (")),
             qPrintable(errors.first()));
}

void tst_StatisticsSource::serverErrorWritesCvdbError()
{
    makeSource(QStringLiteral("<source id='rec' task='1' type='recursivelist' depth='3' "
                              "interval='day,2024-03-01' path='/Sales?Group/;/Lab?Group/'/>"));
    const QList<Sent> sent = channel->take();
    QCOMPARE(sent.size(), 2);
    // An error for a cid the source never sent adds no cvdberror.
    source->onError(sent.first().cid + 100, QStringLiteral("not ours"));
    source->onError(sent.first().cid, QStringLiteral("No such path \"/Sales?Group/\""));
    // The second request ends without data, so the source can finish. It counts as failed because
    // of the first request.
    answer(sent.at(1).cid, {});
    QVERIFY(source->isFinished());
    QVERIFY(source->hasFailed());

    QList<Message> errors;
    for (const Message &message : stream()) {
        if (message.name == QLatin1String("cvdberror"))
            errors << message;
    }
    QCOMPARE(errors.size(), 1);
    // The cvdberror echoes the failed command. id is the first request's task, 2, and the other
    // attributes repeat the command's own fields. A recursive list has no maxresult or numvalues,
    // so those attributes are left out.
    const QXmlStreamAttributes &a = errors.first().attributes;
    QCOMPARE(a.value("id").toString(), QStringLiteral("2"));
    QCOMPARE(a.value("cid").toUInt(), sent.first().cid);
    QCOMPARE(a.value("msg").toString(), QStringLiteral("No such path \"/Sales?Group/\""));
    QCOMPARE(a.value("type").toString(), QStringLiteral("recursivelist"));
    QCOMPARE(a.value("path").toString(), QStringLiteral("/Sales?Group/"));
    QCOMPARE(a.value("startdate").toString(), QStringLiteral("2024-03-01"));
    QCOMPARE(a.value("splittype").toString(), QStringLiteral("Group"));
    QCOMPARE(a.value("recursivedepth").toString(), QStringLiteral("3"));
    QVERIFY(!a.hasAttribute("maxresult"));
    QVERIFY(!a.hasAttribute("numvalues"));
    // Only the failed request's task and the source's task read Failed; the other request, task 3,
    // reads Done.
    QCOMPARE(lastText(2), QStringLiteral("Failed"));
    QCOMPARE(lastText(3), QStringLiteral("Done"));
    QCOMPARE(lastText(1), QStringLiteral("Failed"));
}

void tst_StatisticsSource::graphRowsFromEachRecordsOwnMasks()
{
    makeSource(QStringLiteral("<source id='g' task='1' type='graph' numvalues='2' "
                              "interval='day,2024-03-01' path='/Sales?Group/Web?Host/'/>"));
    const Sent sent = channel->take().value(0);
    // Record 1: Sessions (integer), Throughput in; value type Service. Record 2: Sessions, New
    // sessions, Throughput out, Reserved; value types Host and Service. Its time is past 2038.
    const TestModel::GraphRecord first =
        makeGraphRecord(100, (1u << 0) | (1u << 2), { 7 }, { 2.5 }, 1u << 1, { 0, 11.0 });
    const TestModel::GraphRecord second =
        makeGraphRecord(0xF0000000u, (1u << 0) | (1u << 1) | (1u << 3) | (1u << 12), { 8, 9 },
                    { 3.5, 99 }, (1u << 0) | (1u << 1), { 21.0, 22.0 });
    answer(sent.cid, { codec.graphHeader(2, 5, 2, 0) + codec.graphRecord(first),
                       codec.graphRecord(second) });
    // Columns come from both records' masks. Reserved, at bit 12, gets no column, so its 99 is not
    // stored.
    QCOMPARE(columns("g"), QStringList({ "timestamp", "parent", "name", "Sessions",
                                         "New_sessions", "Throughput_in", "Throughput_out",
                                         "Host", "Service" }));
    const QList<QVariantList> stored = rows(
        "SELECT timestamp, Sessions, New_sessions, Throughput_in, Throughput_out, Host, Service "
        "FROM g ORDER BY timestamp");
    QCOMPARE(stored.size(), 2);
    // A field the record does not carry reads back NULL, even where the other record set it.
    QCOMPARE(stored.at(0), QVariantList({ 100, 7, QVariant(), 2.5, QVariant(), QVariant(), 11.0 }));
    // 0xF0000000 is read as unsigned: 4026531840, not a negative number.
    QCOMPARE(stored.at(1), QVariantList({ qint64(4026531840LL), 8, 9, QVariant(), 3.5, 21.0,
                                          22.0 }));
}

void tst_StatisticsSource::graphKeepsTheFirstRecordOfEachTime()
{
    makeSource(QStringLiteral("<source id='times' task='1' type='graph' numvalues='5' "
                              "interval='day,2024-03-01' path='/Sales?Group/Web?Host/'/>"));
    const Sent sent = channel->take().value(0);
    // Out of time order, with times met again later and earlier.
    QByteArray reply = codec.graphHeader(5, 1, 0, 0);
    qint64 sessions = 0;
    // Sessions counts 1 to 5 along the times 300, 100, 300, 200, 100. The first record of each
    // time gives 1 for 300, 2 for 100 and 4 for 200; the later 3 and 5 are dropped.
    for (quint32 time : { 300u, 100u, 300u, 200u, 100u })
        reply += codec.graphRecord(makeGraphRecord(time, 1u << 0, { ++sessions }, {}, 0, {}));
    answer(sent.cid, { reply });
    QCOMPARE(rows("SELECT timestamp, Sessions FROM times ORDER BY timestamp"),
             QList<QVariantList>({ { 100, 2 }, { 200, 4 }, { 300, 1 } }));
}

void tst_StatisticsSource::graphIncludedFieldsKeepTheirValues()
{
    makeSource(QStringLiteral("<source id='some' task='1' type='graph' numvalues='1' "
                              "interval='day,2024-03-01' path='/Sales?Group/Web?Host/'>"
                              "<includedfields><field name='New sessions'/>"
                              "<field name='Throughput out'/><field name='Service'/>"
                              "</includedfields></source>"));
    const Sent sent = channel->take().value(0);
    // Sessions and Throughput in are left out; the fields after them keep their own values.
    const TestModel::GraphRecord record =
        makeGraphRecord(60, 0xF | (1u << 12), { 1, 2 }, { 3.5, 4.5, 99 }, 3, { 5, 6 });
    answer(sent.cid, { codec.graphHeader(1, 1, 2, 0) + codec.graphRecord(record) });
    QCOMPARE(columns("some"), QStringList({ "timestamp", "parent", "name", "New_sessions",
                                            "Throughput_out", "Service" }));
    // A graph row leaves parent and name NULL.
    QCOMPARE(rows("SELECT * FROM some"),
             QList<QVariantList>({ { 60, QVariant(), QVariant(), 2, 4.5, 6.0 } }));
}

void tst_StatisticsSource::rolledBackReplyFailsRequestAndSource()
{
    makeSource(QStringLiteral("<source id='twice' task='1' type='list' "
                              "interval='day,2024-03-01' "
                              "path='/Sales?Group/Web?Host/;/Sales?Group/Mail?Host/'/>"));
    const QList<Sent> both = channel->take();
    QCOMPARE(both.size(), 2);
    // The second path's request ends at once with no data, leaving only the Web request open.
    answer(both.at(1).cid, {});
    const Sent sent = both.at(0);
    const int task = source->pendingRequest(sent.cid).taskId;
    const TestModel::ListNode web = makeListNode("Web", TestModel::HostType, 1, 0, { 5 });
    const TestModel::ListNode mail = makeListNode("Mail", 0x201, 1, 0, { 6 });
    // Nodes of one reply are not added up: the second reply's insert breaks the table's key.
    answer(sent.cid, { codec.listHeader(TestModel::ListHeader()) + codec.listNode(web),
                       codec.listNode(web) + codec.listNode(mail) + codec.listNode(mail) });
    // Each reply is written as one unit. The second reply is taken back whole, so only the first
    // reply's Web row stays and no Mail row is stored.
    QCOMPARE(rows("SELECT name FROM twice"), QList<QVariantList>({ { "Web" } }));
    QCOMPARE(lastText(task), QStringLiteral("Failed"));
    QVERIFY(source->hasFailed());
    QCOMPARE(lastText(1), QStringLiteral("Failed"));
    bool reported = false;
    for (const Message &message : stream()) {
        // The error names the source, its kind and the node, and carries the failing INSERT with
        // its values.
        const QString text = message.text();
        reported |= message.name == QLatin1String("error")
                    && text.startsWith("Error: Source twice (list): Failed to insert values path: "
                                       "Web: ")
                    && text.contains(" Query: INSERT INTO twice ") && text.contains(" Values: ");
    }
    QVERIFY(reported);
}

void tst_StatisticsSource::totalsGraphReplyRollsBackWhenAnyRowFails()
{
    makeSource(QStringLiteral("<source id='days' task='1' type='totalsgraph' "
                              "interval='day,2024-03-01' path='/Sales?Group/Web?Host/'/>"));
    const Sent sent = channel->take().value(0);
    // Two nodes of the object on one day: the second breaks the key, so neither stays.
    const TestModel::ListNode web = makeListNode("Web", TestModel::HostType, 3, 0, { 1, 2 });
    answer(sent.cid, { codec.listHeader(TestModel::ListHeader()) + codec.listNode(web)
                       + codec.listNode(web) });
    // The reply made the table, so the rollback takes it back too.
    QCOMPARE(rows("SELECT count(*) FROM sqlite_master WHERE name = 'days'"),
             QList<QVariantList>({ { 0 } }));
    QVERIFY(source->hasFailed());

    makeSource(QStringLiteral("<source id='days2' task='1' type='totalsgraph' "
                              "interval='day,2024-03-01' path='/Sales?Group/Web?Host/'/>"));
    const Sent single = channel->take().value(0);
    // The totals graph stores only Web, the node named by the path's last element, and does not
    // store Mail. Mail's field still gives the Packets_in column.
    answer(single.cid, { codec.listHeader(TestModel::ListHeader())
                         + codec.listNode(makeListNode("Mail", TestModel::HostType, 4, 0, { 9 }))
                         + codec.listNode(web) });
    QCOMPARE(columns("days2"), QStringList({ "timestamp", "parent", "name", "offset", "Bytes_in",
                                             "Bytes_out", "Packets_in" }));
    // The timestamp 1709251200 is 2024-03-01 00:00 UTC, the interval's day. parent is an empty
    // string and offset is 0. Web lacks Packets_in, and since the column was made in the same
    // reply, it reads 0.0.
    QCOMPARE(rows("SELECT * FROM days2"),
             QList<QVariantList>({ { 1709251200, "", "Web", 0, 1.0, 2.0, 0.0 } }));
    QVERIFY(!source->hasFailed());
}

void tst_StatisticsSource::fieldOfALaterReplyGetsItsColumn()
{
    makeSource(QStringLiteral("<source id='items' task='1' type='item' "
                              "interval='day,2024-03-01' "
                              "path='/Sales?Group/Web?Host/;/Sales?Group/Mail?Host/'/>"));
    const QList<Sent> sent = channel->take();
    QCOMPARE(sent.size(), 2);
    // Each path is one request; the first reply carries Bytes in and Bytes out only.
    answer(sent.at(0).cid, { codec.listNode(makeListNode("Web", 0x201, 3, 0, { 10, 20 })) });
    answer(sent.at(1).cid,
           { codec.listNode(makeListNode("Mail", 0x201, 0x23, 1, { 1, 2, 3, 4 })) });
    // The Mail reply's bit 5 field adds the Drops_s column after Web's row exists, so Web reads
    // NULL there. parent and splittype, Sales and Host, come from the request's path, and depth is
    // 0.
    QCOMPARE(columns("items"), QStringList({ "name", "parent", "splittype", "depth", "Bytes_in",
                                             "Bytes_out", "Drops_s" }));
    QCOMPARE(rows("SELECT * FROM items ORDER BY name"),
             QList<QVariantList>({ { "Mail", "Sales", "Host", 0, 1.0, 2.0, 3.0 },
                                   { "Web", "Sales", "Host", 0, 10.0, 20.0, QVariant() } }));
    QVERIFY(!source->hasFailed());
    QCOMPARE(lastText(1), QStringLiteral("Done"));
}

void tst_StatisticsSource::valuesAreStoredAsSent()
{
    makeSource(QStringLiteral("<source id='names' task='1' type='recursivelist' depth='2' "
                              "interval='day,2024-03-01' path='/Lab?Group/'/>"));
    const Sent sent = channel->take().value(0);
    // Names and parents holding quotes, a semicolon and '--' must come back exactly as sent.
    TestModel::ListNode node = makeListNode("O'Brien", TestModel::HostType, (1u << 5) | (1u << 7),
                                        1u << 5, { 1, 2, 3 });
    node.parent = "Lab'; --";
    node.depth = 1;
    // 0x7777 is no known split type, and this node sets no field.
    TestModel::ListNode unknownType = makeListNode("x\"y", 0x7777, 0, 0, {});
    unknownType.parent = "";
    answer(sent.cid, { codec.recursiveNode(node) + codec.recursiveNode(unknownType) });
    QCOMPARE(columns("names"), QStringList({ "name", "parent", "splittype", "depth", "Drops_s",
                                             "Latency__ms_", "Group" }));
    // The unknown type stores a NULL splittype, and the empty parent reads back NULL. The columns
    // were made in this reply, so the fields the node lacks read 0.0 rather than NULL. Bit 5 of
    // the second mask makes the Group column, 3.0 for O'Brien.
    QCOMPARE(rows("SELECT * FROM names ORDER BY depth"),
             QList<QVariantList>({ { "x\"y", QVariant(), QVariant(), 0, 0.0, 0.0, 0.0 },
                                   { "O'Brien", "Lab'; --", "Host", 1, 1.0, 2.0, 3.0 } }));
}

void tst_StatisticsSource::periodsAddUp()
{
    // Two days, each a list request; the second adds to the rows of the first.
    makeSource(QStringLiteral("<source id='sums' task='1' type='list' "
                              "interval='custom,2024-03-01 00:00,2024-03-03 00:00,00:00-23:59'"
                              " path='/Sales?Group/'/>"));
    const QList<Sent> sent = channel->take();
    QCOMPARE(sent.size(), 2);
    const QByteArray header = codec.listHeader(TestModel::ListHeader());
    // On day one, Bytes in is 10 for Web, 1 for Shop and 4 for O'Brien; there is no Host column
    // yet.
    answer(sent.at(0).cid, { header + codec.listNode(makeListNode("Web", 0x201, 1, 0, { 10 }))
                             + codec.listNode(makeListNode("Shop", 0x202, 1, 0, { 1 }))
                             + codec.listNode(makeListNode("O'Brien", 0x201, 1, 0, { 4 })) });
    // Day two adds 5 to Web's 10 for 15 and 6 to O'Brien's 4 for 10, and brings a new Mail row
    // with 3. Web's second mask carries Host 7, which makes the Host column.
    answer(sent.at(1).cid, { header + codec.listNode(makeListNode("Web", 0x201, 1, 1, { 5, 7 }))
                             + codec.listNode(makeListNode("Mail", 0x201, 1, 0, { 3 }))
                             + codec.listNode(makeListNode("O'Brien", 0x201, 1, 0, { 6 })) });
    // Rows touched on day two hold a number in Host, 0.0 where the node had none. Shop, seen only
    // on day one, keeps NULL.
    QCOMPARE(rows("SELECT name, parent, Bytes_in, Host FROM sums ORDER BY name"),
             QList<QVariantList>({ { "Mail", QVariant(), 3.0, 0.0 },
                                   { "O'Brien", QVariant(), 10.0, 0.0 },
                                   { "Shop", QVariant(), 1.0, QVariant() },
                                   { "Web", QVariant(), 15.0, 7.0 } }));
    QVERIFY(!source->hasFailed());
}

void tst_StatisticsSource::severalPathsAddUp_data()
{
    // A row gives the source's attributes, the reply body for each of its two requests, and the
    // rows expected back.
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QList<QVariantList>>("stored");

    using TestModel::ListNode;
    const QByteArray header = codec.listHeader(TestModel::ListHeader());
    // Builds a list reply from the shared header and the given nodes. It captures this for the
    // harness codec, and header by reference, which lives while the rows are added.
    const auto list = [this, &header](const QList<ListNode> &nodes) {
        QByteArray body = header;
        for (const ListNode &node : nodes)
            body += codec.listNode(node);
        return body;
    };
    const ListNode http = makeListNode("http", 0x201, 1, 0, { 100 });
    const ListNode ssh = makeListNode("ssh", 0x201, 1, 0, { 7 });
    // Bytes in of 2^63 sets only the top bit of an unsigned 64-bit value.
    const ListNode topHttp = makeListNode("http", 0x201, 1, 0, { quint64(1) << 63 });
    // Both paths end in Web, so all rows get parent Web. http adds 100 + 50 = 150, while ssh and
    // ftp come once each.
    QTest::newRow("one parent, two paths")
        << "type='list' path='/Sales?Group/Web?Host/;/Lab?Group/Web?Host/'"
        << list({ http, ssh })
        << list({ makeListNode("http", 0x201, 1, 0, { 50 }),
                  makeListNode("ftp", 0x201, 1, 0, { 3 }) })
        << QList<QVariantList>({ { "ftp", "Web", 0, 3.0 }, { "http", "Web", 0, 150.0 },
                                 { "ssh", "Web", 0, 7.0 } });
    // 100 plus 2^63 is stored as that sum, not as a wrapped negative number.
    QTest::newRow("a value of 2^63 adds as unsigned")
        << "type='list' path='/Sales?Group/Web?Host/;/Lab?Group/Web?Host/'"
        << list({ http }) << list({ topHttp })
        << QList<QVariantList>({ { "http", "Web", 0, 100.0 + 9223372036854775808.0 } });
    // The same path twice still makes two requests. Lists of this one-element path leave parent
    // NULL, and each name doubles: http 200, ssh 14.
    QTest::newRow("null parents, the same path twice")
        << "type='list' path='/Sales?Group/;/Sales?Group/'" << list({ http, ssh })
        << list({ ssh, http })
        << QList<QVariantList>({ { "http", QVariant(), 0, 200.0 },
                                 { "ssh", QVariant(), 0, 14.0 } });
    // A recursive node carries its own parent and depth. Both records share name, parent Web and
    // depth 1, so 100 and 25 add up to 125.
    ListNode child = makeListNode("http", 0x201, 1, 0, { 100 });
    child.parent = "Web";
    child.depth = 1;
    ListNode otherChild = child;
    otherChild.values = { 25 };
    QTest::newRow("recursive lists, records with their parents")
        << "type='recursivelist' depth='2' path='/Sales?Group/;/Lab?Group/'"
        << codec.recursiveNode(child) << codec.recursiveNode(otherChild)
        << QList<QVariantList>({ { "http", "Web", 1, 125.0 } });
}

// Each path is one request: rows of one key from several paths are added up into one row.
void tst_StatisticsSource::severalPathsAddUp()
{
    QFETCH(QString, definition);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QList<QVariantList>, stored);

    // The attributes join a fixed id, task and one-day interval, so the two paths give exactly two
    // requests.
    makeSource(QStringLiteral("<source id='paths' task='1' interval='day,2024-03-01' %1/>")
                   .arg(definition));
    const QList<Sent> sent = channel->take();
    QCOMPARE(sent.size(), 2);
    answer(sent.at(0).cid, { first });
    answer(sent.at(1).cid, { second });
    QCOMPARE(rows("SELECT name, parent, depth, Bytes_in FROM paths ORDER BY name"), stored);
    QVERIFY(!source->hasFailed());
    QCOMPARE(lastText(1), QStringLiteral("Done"));
}

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication and runs every slot of the class.
QTEST_GUILESS_MAIN(tst_StatisticsSource)
#include "tst_statisticssource.moc"
