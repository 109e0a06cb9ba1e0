// One data source of the 13.1 build on its own, where it differs from the 14.x builds: no
// merged list, requests without the reserved words of the later versions, graph tables from
// records that hold every graph field of their family by position (the reserved field 0x1000
// included), and sub-item counts of the mask bits 0 to 26. Replies are encoded by
// cvdb-testserver's 13.1 codec, graph records by hand where their layout is the point.
#include "fetcherprofile14.h"
#include "sourceharness.h"

#include "protocol/statisticscodec131.h"

#include "cvdb_api_version.h"

#include "cv_init.h"

#include <QtTest>

namespace {

const CVTestServer::StatisticsCodec131 codec131;

// The statistics family of the model: 12 total fields, then 16 graph fields of bits 0 to 15.
const int graphFields = 16;

// A 13.1 graph record: the field flags, the value-type mask, the time and the values.
QByteArray graphRecord(quint32 flags, quint32 types, quint32 time, int fieldValues,
                       const QVector<qint64> &values)
{
    QByteArray record;
    QDataStream out(&record, QIODevice::WriteOnly);
    out << flags << quint8(fieldValues) << types << quint8(values.size() - fieldValues) << time;
    for (qint64 value : values)
        out << value;
    return record;
}

// Values for the places of the 16 graph fields (0 for those not given), then value types.
QVector<qint64> places(const QMap<int, qint64> &fields, const QVector<qint64> &types)
{
    QVector<qint64> values(graphFields, 0);
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        values[it.key()] = it.value();
    return values + types;
}

const QByteArray leadWord("\0\0\0\1", 4);

} // namespace

class tst_StatisticsSource131 : public QObject, public SourceHarness
{
    Q_OBJECT

public:
    tst_StatisticsSource131();

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mergedListIsUnknown_data();
    void mergedListIsUnknown();
    void requests_data();
    void requests();
    void graphByPosition_data();
    void graphByPosition();
    void graphEmptyRows_data();
    void graphEmptyRows();
    void subItemCountsBeyondBit26_data();
    void subItemCountsBeyondBit26();
};

tst_StatisticsSource131::tst_StatisticsSource131()
    : SourceHarness(CVDataFetcher::fetcherProfile14(CVDB_API_PROTOCOL_VERSION_13_1), codec131)
{
}

void tst_StatisticsSource131::initTestCase()
{
    QVERIFY(cv_init(0));
}

void tst_StatisticsSource131::init()
{
    QVERIFY(startRun());
}

void tst_StatisticsSource131::cleanup()
{
    endRun();
}

void tst_StatisticsSource131::mergedListIsUnknown_data()
{
    QTest::addColumn<QString>("type");

    QTest::newRow("mergedlist") << QStringLiteral("mergedlist");
    QTest::newRow("MergedList") << QStringLiteral("MergedList");
}

// A type this protocol has no request for: the source is skipped like one of an unknown type.
void tst_StatisticsSource131::mergedListIsUnknown()
{
    QFETCH(QString, type);

    makeSource(QStringLiteral("<source id='merged' task='4' type='%1' interval='day,2024-03-01' "
                              "operand='and'><path>/Sales?Group/Web?Host/</path>"
                              "<path>/Sales?Group/Mail?Host/</path></source>").arg(type));
    QCOMPARE(channel->take().size(), 0);
    QVERIFY(source->isSkipped());
    QVERIFY(source->isFinished());
    QStringList errors;
    for (const Message &message : stream()) {
        if (message.name == QLatin1String("error"))
            errors << message.id() + QLatin1Char(' ') + message.text();
    }
    QCOMPARE(errors, QStringList("4 Unknown datasource type mergedlist, skipping."));
    QCOMPARE(lastText(4), QStringLiteral("Skipped"));
}

void tst_StatisticsSource131::requests_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<quint32>("maxResult");
    QTest::addColumn<quint8>("depth");
    QTest::addColumn<quint8>("mode");

    QTest::newRow("list") << QStringLiteral("type='list'") << 0x19a02u << 0u << quint8(1)
                          << quint8(2);
    QTest::newRow("list maxresult 10")
        << QStringLiteral("type='list' maxresult='10'") << 0x19a06u << 10u << quint8(1)
        << quint8(2);
    QTest::newRow("list maxresult 0") << QStringLiteral("type='list' maxresult='0'") << 0x19a02u
                                      << 0u << quint8(1) << quint8(2);
    QTest::newRow("list maxresult empty") << QStringLiteral("type='list' maxresult=''")
                                          << 0x19a02u << 0u << quint8(1) << quint8(2);
    QTest::newRow("totalsgraph maxresult 10")
        << QStringLiteral("type='totalsgraph' maxresult='10'") << 0x19a02u << 0u << quint8(1)
        << quint8(2);
    QTest::newRow("item") << QStringLiteral("type='item'") << 0x19a05u << 0u << quint8(1)
                          << quint8(2);
    QTest::newRow("recursivelist") << QStringLiteral("type='recursivelist'") << 0x19a13u << 0u
                                   << quint8(1) << quint8(2);
    QTest::newRow("recursivelist depth 3") << QStringLiteral("type='recursivelist' depth='3'")
                                           << 0x19a13u << 0u << quint8(3) << quint8(2);
    QTest::newRow("graph usage true")
        << QStringLiteral("type='graph' numvalues='24' usage='true'") << 0x19a03u << 0u
        << quint8(1) << quint8(2);
    QTest::newRow("graph mode size") << QStringLiteral("type='graph' numvalues='24' mode='size'")
                                     << 0x19a03u << 0u << quint8(1) << quint8(1);
    QTest::newRow("durationlist") << QStringLiteral("type='durationlist'") << 0x19a0cu << 0u
                                  << quint8(1) << quint8(2);
}

// Each request as the 13.1 server reads it: every field of its layout and nothing more.
void tst_StatisticsSource131::requests()
{
    QFETCH(QString, attributes);
    QFETCH(quint32, code);
    QFETCH(quint32, maxResult);
    QFETCH(quint8, depth);
    QFETCH(quint8, mode);

    makeSource(QStringLiteral("<source id='r' task='1' %1 interval='week,2024-03-04' "
                              "path='/Sales?Group/Web?Host/'/>").arg(attributes));
    // One request for the week; a totals graph asks for each of its days.
    const QList<Sent> sent = channel->take();
    QVERIFY(!sent.isEmpty());
    for (const Sent &each : sent) {
        QCOMPARE(each.code, code);
        QCOMPARE(each.problem, QByteArray());
    }
    QVERIFY2(sent.first().query.start.startsWith("2024-03-04"), sent.first().query.start);
    QCOMPARE(sent.first().query.maxResult, maxResult);
    QCOMPARE(sent.first().query.depth, depth);
    QCOMPARE(sent.first().query.graphMode, mode);
    QCOMPARE(sent.first().query.usage, quint8(0));
}

void tst_StatisticsSource131::graphByPosition_data()
{
    QTest::addColumn<QString>("included");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QVariantList>("row");

    // Sessions (bit 0), Reserved (bit 12) and Active hosts (bit 13); value types Host and
    // Subscriber (bits 0 and 2) from the places after the 16 graph fields.
    const quint32 flags = 0x1 | 0x1000 | 0x2000;
    const QByteArray whole =
        leadWord
        + graphRecord(flags, 0x5, 300, graphFields,
                      places({ { 0, 10 }, { 1, 99 }, { 12, 12 }, { 13, 13 } }, { 20, 98, 22 }));
    const QStringList fixed = { "timestamp", "parent", "name" };
    QTest::newRow("reserved field stored")
        << QString() << whole
        << fixed + QStringList { "Sessions", "Reserved", "Active_hosts", "Host", "Subscriber" }
        << QVariantList { 300, QVariant(), QVariant(), 10, 12, 13, 20, 22 };
    QTest::newRow("included fields keep the places")
        << QStringLiteral("<includedfields><field name='Active hosts'/>"
                          "<field name='Subscriber'/></includedfields>")
        << whole << fixed + QStringList { "Active_hosts", "Subscriber" }
        << QVariantList { 300, QVariant(), QVariant(), 13, 22 };
    // Fewer values than places: what the record does not hold stays empty.
    QTest::newRow("record shorter than its places")
        << QString()
        << leadWord + graphRecord(flags, 0x5, 300, 13, places({ { 0, 10 }, { 12, 12 } }, {})
                                                        .mid(0, 13))
        << fixed + QStringList { "Sessions", "Reserved", "Active_hosts", "Host", "Subscriber" }
        << QVariantList { 300, QVariant(), QVariant(), 10, 12, QVariant(), QVariant(),
                          QVariant() };
}

void tst_StatisticsSource131::graphByPosition()
{
    QFETCH(QString, included);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, columns);
    QFETCH(QVariantList, row);

    makeSource(QStringLiteral("<source id='g' task='1' type='graph' numvalues='2' "
                              "interval='day,2024-03-01' path='/Lab?Group/Web?Host/'>%1"
                              "</source>").arg(included));
    QCOMPARE(answerFirst({ body }, QStringLiteral("SELECT * FROM g")), QList<QVariantList>{ row });
    QCOMPARE(this->columns(QStringLiteral("g")), columns);
    QVERIFY(!source->hasFailed());
    QCOMPARE(lastText(2), QStringLiteral("Done"));
}

void tst_StatisticsSource131::graphEmptyRows_data()
{
    QTest::addColumn<bool>("skipEmpty");
    QTest::addColumn<int>("rowCount");

    QTest::newRow("skipemptyrows true") << true << 1;
    QTest::newRow("skipemptyrows false") << false << 2;
}

// All 64 bits set are -1: no stored value, so the row is dropped on request.
void tst_StatisticsSource131::graphEmptyRows()
{
    QFETCH(bool, skipEmpty);
    QFETCH(int, rowCount);

    makeSource(QStringLiteral("<source id='e' task='1' type='graph' numvalues='2' "
                              "skipemptyrows='%1' interval='day,2024-03-01' "
                              "path='/Lab?Group/Quiet?Host/'/>")
                   .arg(skipEmpty ? "true" : "false"));
    const QByteArray body = leadWord
            + graphRecord(0x3, 0x1, 60, graphFields, places({ { 0, -1 }, { 1, -1 } }, { -1 }))
            + graphRecord(0x3, 0x1, 120, graphFields, places({ { 0, -1 }, { 1, 0 } }, { -1 }));
    const QList<QVariantList> stored =
        answerFirst({ body }, QStringLiteral("SELECT timestamp, Sessions FROM e "
                                             "ORDER BY timestamp DESC"));
    QCOMPARE(stored.size(), rowCount);
    QCOMPARE(stored.first(), QVariantList({ 120, -1 }));
}

void tst_StatisticsSource131::subItemCountsBeyondBit26_data()
{
    QTest::addColumn<QString>("type");

    QTest::newRow("subitemcount") << QStringLiteral("subitemcount");
    QTest::newRow("subitemcountlist") << QStringLiteral("subitemcountlist");
}

// Counts come for the mask bits 0 to 26: a value type of bit 27 gets no column, the reply holding
// no value for it.
void tst_StatisticsSource131::subItemCountsBeyondBit26()
{
    QFETCH(QString, type);

    bool zoneColumn = true;
    QCOMPARE(countsBeyondLastBit(type, 26, &zoneColumn), QList<QVariantList>({ { 4, 5 } }));
    QVERIFY(!zoneColumn);
    QVERIFY(!source->hasFailed());
}

QTEST_GUILESS_MAIN(tst_StatisticsSource131)
#include "tst_statisticssource131.moc"
