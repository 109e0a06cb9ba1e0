/*
 * Unit tests for FieldMapper that feed it hand-built reply bodies instead of a live server. Wire
 * builds the body bytes, dataReply and replyWith wrap them as messages, and answer passes them to
 * one of the mapper's handler slots: the data replies first, then an ok reply, with one CVMessage
 * context carried across all of them. The tests then query the maps by object type and field id,
 * watch the completed and unreadable signals with QSignalSpy, and parse the XML dump. initTestCase
 * calls cv_init before any mapper is made.
 */
#include "fetcherprofile15.h"
#include "fieldmapper.h"

#include "cvdbtest_wire.h"
#include "cvmessage.h"

#include "cv_init.h"

#include <QSignalSpy>
#include <QXmlStreamReader>
#include <QtTest>

using CVDataFetcher::FieldMapper;

namespace {

const CVDataFetcher::FieldRequests *requests15()
{
    // Built once into the function-local static, from the argument given to fetcherProfile15. The
    // returned table lives as long as the program.
    static const CVDataFetcher::FetcherProfile profile =
        CVDataFetcher::fetcherProfile15(0x4080);
    return profile.fieldRequests;
}

// The table of a version without NAT statistics.
const CVDataFetcher::FieldRequests *requestsWithoutNat()
{
    // A static copy of the 15.x table with both NAT entries cleared. Every call returns the same
    // object and sets the same nulls again.
    static CVDataFetcher::FieldRequests requests = *requests15();
    requests.requestNatFields = nullptr;
    requests.readNatFields = nullptr;
    return &requests;
}

// Each value type is written as a u16 id, a u8 of 1, the name and an empty string.
QByteArray valueTypesBody(const QList<QPair<quint16, QByteArray>> &types)
{
    Wire wire;
    for (const auto &type : types)
        wire.u16(type.first).u8(1).str(type.second).str("");
    return wire;
}

// Two leading counts, totals then graphs, followed by records of a u32 id, a u8 of 1, a u8 of 0
// and a name. The counts split the records: with fieldsBody(2, 2, ...) the first two records
// become totals and the next two graphs.
QByteArray fieldsBody(quint8 totals, quint8 graphs, const QList<QPair<quint32, QByteArray>> &fields)
{
    Wire wire;
    wire.u8(totals).u8(graphs);
    for (const auto &field : fields)
        wire.u32(field.first).u8(1).u8(0).str(field.second);
    return wire;
}

using Handler = void (FieldMapper::*)(cvdb_api_msg_t *, CVMessage &);

// Runs one command's replies through a handler the way the session does: data replies with
// the context carried along, then the ok reply.
void answer(FieldMapper &mapper, Handler handler, const QList<QByteArray> &dataBodies)
{
    // Each handler call gets a copy of the context, and the changed copy is kept for the next
    // reply, so whatever the handler stores in it reaches the later replies and the ok.
    CVMessage context(0);
    for (const QByteArray &body : dataBodies) {
        cvdb_api_msg_t *reply = dataReply(body);
        CVMessage copy = context;
        (mapper.*handler)(reply, copy);
        context = copy;
        cvdb_api_msg_destroy(reply);
    }
    // The ok reply ends the command; its body holds two u32 values.
    cvdb_api_msg_t *ok = replyWith(CVDB_MSG_REPLY_OK, Wire().u32(7).u32(9));
    CVMessage copy = context;
    (mapper.*handler)(ok, copy);
    cvdb_api_msg_destroy(ok);
}

QString mappingsBody(const FieldMapper &mapper)
{
    // Drops the XML declaration and anything else before <mappings>, so comparisons start at that
    // element.
    QString text = mapper.dumpFieldsToString(false);
    return text.mid(text.indexOf(QLatin1String("<mappings")));
}

} // namespace

// Each test builds its own mapper, so no map state passes between tests.
class tst_FieldMapper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void valueTypes();
    void statisticsAndChannelFamilies();
    void natFieldsAreTotalsAndGraphs();
    void slotsOfTheMapper();
    void familyByObjectType_data();
    void familyByObjectType();
    void totalFieldNames();
    void completedOnceAfterTheLastOk_data();
    void completedOnceAfterTheLastOk();
    void okWithoutDataKeepsTheMaps();
    void onlyTheFirstDataReplyCounts();
    void unansweredRepliesAreReleased();
    void unreadableReplyStopsTheDefinitions_data();
    void unreadableReplyStopsTheDefinitions();
    void emptyDump();
    void dumpCleansServerNames();
};

void tst_FieldMapper::initTestCase()
{
    // The library must initialise before any message is built or any mapper made.
    QVERIFY(cv_init(0));
}

void tst_FieldMapper::valueTypes()
{
    FieldMapper mapper(requests15());
    answer(mapper, &FieldMapper::handleStatListValueTypes,
           { valueTypesBody({ { 0x201, "Bytes (in)" }, { 0x202, "Net-Zone" } }) });

    // Id 0 answers to StatisticsObject. Unknown names map to 0 and unknown ids to a null string.
    QCOMPARE(mapper.valueTypeId(QStringLiteral("StatisticsObject")), 0u);
    QCOMPARE(mapper.valueTypeName(0), QStringLiteral("StatisticsObject"));
    QCOMPARE(mapper.valueTypeId(QStringLiteral("Bytes (in)")), 0x201u);
    QCOMPARE(mapper.valueTypeName(0x202), QStringLiteral("Net-Zone"));
    // Column names replace characters that are not letters or digits with underscores: "Bytes
    // (in)" gives Bytes__in_, from the space and both parentheses.
    QCOMPARE(mapper.valueTypeColumn(0x201), QStringLiteral("Bytes__in_"));
    QCOMPARE(mapper.valueTypeColumn(0x202), QStringLiteral("Net_Zone"));
    QCOMPARE(mapper.valueTypeId(QStringLiteral("unknown")), 0u);
    QVERIFY(mapper.valueTypeName(0x999).isNull());
    // The dump writes ids in decimal, so 0x201 appears as 513 and 0x202 as 514.
    QVERIFY(mappingsBody(mapper).startsWith(
        QLatin1String("<mappings><valuetypes><valuetype id=\"0\" name=\"StatisticsObject\"/>"
                      "<valuetype id=\"513\" name=\"Bytes (in)\"/>"
                      "<valuetype id=\"514\" name=\"Net-Zone\"/></valuetypes>")));
}

void tst_FieldMapper::statisticsAndChannelFamilies()
{
    FieldMapper mapper(requests15());
    answer(mapper, &FieldMapper::handleStatListFields,
           { fieldsBody(2, 2, { { 1, "Bytes in" }, { 2, "Bytes out" }, { 1, "Sessions" },
                                { 4, "Loss (%)" } }) });
    answer(mapper, &FieldMapper::handleChannelStatFields,
           { fieldsBody(1, 1, { { 8, "Channel bytes" }, { 16, "Queue length" } }) });

    // Object type 100 resolves to the statistics family. With counts 2 and 2, the ids 1 and 2 are
    // totals, and the ids 1 and 4 are graphs.
    QCOMPARE(mapper.maxTotals(100), 2);
    QCOMPARE(mapper.maxGraphs(100), 2);
    // fieldIds keeps reply order and repeats an id used by both a total and a graph.
    QCOMPARE(mapper.fieldIds(100), (QList<uint>{ 1, 2, 1, 4 }));
    QCOMPARE(mapper.totalFieldName(100, 1), QStringLiteral("Bytes in"));
    QCOMPARE(mapper.totalColumnName(100, 2), QStringLiteral("Bytes_out"));
    QCOMPARE(mapper.graphFieldName(100, 1), QStringLiteral("Sessions"));
    QCOMPARE(mapper.graphColumnName(100, 4), QStringLiteral("Loss__%_"));
    // Id 4 exists only among the graphs, so it has no total name.
    QVERIFY(mapper.totalFieldName(100, 4).isNull());
    QCOMPARE(mapper.fieldId(100, QStringLiteral("Loss (%)")), 4u);

    // Object types 533 and 534 resolve to the channel family, which knows nothing of the
    // statistics names.
    QCOMPARE(mapper.maxTotals(533), 1);
    QCOMPARE(mapper.fieldIds(534), (QList<uint>{ 8, 16 }));
    QCOMPARE(mapper.totalFieldName(533, 8), QStringLiteral("Channel bytes"));
    QCOMPARE(mapper.graphFieldName(533, 16), QStringLiteral("Queue length"));
    QCOMPARE(mapper.fieldId(533, QStringLiteral("Bytes in")), 0u);

    // Nothing asks for the graph fields as a list.
    QCOMPARE(mapper.graphFieldIds(100), QList<uint>());
    QCOMPARE(mapper.graphFieldIds(533), QList<uint>());
}

// The 15.x mapper has the NAT field-list slot (the older builds' has not).
void tst_FieldMapper::slotsOfTheMapper()
{
    const QMetaObject &meta = FieldMapper::staticMetaObject;
    QStringList names;
    // Starting at methodOffset skips the slots inherited from QObject. The list follows
    // declaration order.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        if (meta.method(i).methodType() == QMetaMethod::Slot)
            names << QString::fromLatin1(meta.method(i).methodSignature());
    }
    QCOMPARE(names, (QStringList { "fetchListValueTypes(CVDB::Session*)",
                                   "handleStatListValueTypes(cvdb_api_msg_t*,CVMessage&)",
                                   "handleStatListFields(cvdb_api_msg_t*,CVMessage&)",
                                   "handleChannelStatFields(cvdb_api_msg_t*,CVMessage&)",
                                   "handleNatStatsFields(cvdb_api_msg_t*,CVMessage&)" }));
}

void tst_FieldMapper::natFieldsAreTotalsAndGraphs()
{
    FieldMapper mapper(requests15());
    // The reply lists a single total and no graphs, yet object types 1280 to 1283 all find the
    // field both as a total and as a graph.
    answer(mapper, &FieldMapper::handleNatStatsFields,
           { fieldsBody(1, 0, { { 256, "Translations" } }) });
    QCOMPARE(mapper.totalFieldName(1280, 256), QStringLiteral("Translations"));
    QCOMPARE(mapper.graphFieldName(1283, 256), QStringLiteral("Translations"));
    QCOMPARE(mapper.graphColumnName(1281, 256), QStringLiteral("Translations"));
    QCOMPARE(mapper.fieldIds(1282), QList<uint>{ 256 });
}

void tst_FieldMapper::familyByObjectType_data()
{
    QTest::addColumn<bool>("withNat");
    QTest::addColumn<uint>("objectType");
    QTest::addColumn<QString>("family");

    // With the NAT table, 1280 to 1283 pick the NAT family and the neighbours 1279 and 1284 pick
    // statistics. Without it, 1282 falls back to statistics.
    QTest::newRow("533 channel") << true << 533u << "channel";
    QTest::newRow("534 channel") << true << 534u << "channel";
    QTest::newRow("100 statistics") << true << 100u << "statistics";
    QTest::newRow("1279 statistics") << true << 1279u << "statistics";
    QTest::newRow("1280 NAT") << true << 1280u << "nat";
    QTest::newRow("1282 NAT") << true << 1282u << "nat";
    QTest::newRow("1283 NAT") << true << 1283u << "nat";
    QTest::newRow("1284 statistics") << true << 1284u << "statistics";
    QTest::newRow("1282 without NAT statistics") << false << 1282u << "statistics";
    QTest::newRow("533 without NAT statistics") << false << 533u << "channel";
}

void tst_FieldMapper::familyByObjectType()
{
    QFETCH(bool, withNat);
    QFETCH(uint, objectType);
    QFETCH(QString, family);

    FieldMapper mapper(withNat ? requests15() : requestsWithoutNat());
    // Each family gets one field with id 1 named after the family, so the name returned shows
    // which family the object type picked.
    answer(mapper, &FieldMapper::handleStatListFields, { fieldsBody(1, 0, { { 1, "statistics" } }) });
    answer(mapper, &FieldMapper::handleChannelStatFields, { fieldsBody(1, 0, { { 1, "channel" } }) });
    if (withNat)
        answer(mapper, &FieldMapper::handleNatStatsFields, { fieldsBody(1, 0, { { 1, "nat" } }) });
    QCOMPARE(mapper.totalFieldName(objectType, 1), family);
    QCOMPARE(mapper.fieldId(objectType, family), 1u);
}

void tst_FieldMapper::totalFieldNames()
{
    FieldMapper mapper(requests15());
    answer(mapper, &FieldMapper::handleStatListFields,
           { fieldsBody(3, 1, { { 1, "Bytes in" }, { 2, "Bytes out" }, { 4, "Packets in" },
                                { 2, "Graph two" } }) });
    // The first argument is a bitmask of total field ids: 1 | 4 = 5 selects Bytes in and Packets
    // in. true returns column names instead, and mask 0 gives an empty list.
    QCOMPARE(mapper.totalFieldNames(1 | 4, 100, false),
             (QStringList{ QStringLiteral("Bytes in"), QStringLiteral("Packets in") }));
    // Mask 2 matches only the total with id 2. The graph "Graph two", which shares that id, is
    // left out.
    QCOMPARE(mapper.totalFieldNames(2, 100, true), QStringList{ QStringLiteral("Bytes_out") });
    QCOMPARE(mapper.totalFieldNames(0, 100, false), QStringList());
}

void tst_FieldMapper::completedOnceAfterTheLastOk_data()
{
    QTest::addColumn<QList<int>>("order");
    // Each number indexes the handlers array: 0 channel, 1 NAT, 2 value types, 3 statistics.
    QTest::newRow("channel, NAT, value types, statistics") << QList<int>{ 0, 1, 2, 3 };
    QTest::newRow("statistics, value types, NAT, channel") << QList<int>{ 3, 2, 1, 0 };
    QTest::newRow("NAT, statistics, channel, value types") << QList<int>{ 1, 3, 0, 2 };
}

void tst_FieldMapper::completedOnceAfterTheLastOk()
{
    QFETCH(QList<int>, order);
    const Handler handlers[] = { &FieldMapper::handleChannelStatFields,
                                 &FieldMapper::handleNatStatsFields,
                                 &FieldMapper::handleStatListValueTypes,
                                 &FieldMapper::handleStatListFields };
    FieldMapper mapper(requests15());
    QSignalSpy completed(&mapper, &FieldMapper::completed);
    for (int i = 0; i < order.size(); ++i) {
        // completed must not fire before the last of the four commands has had its ok, whatever
        // the order.
        QCOMPARE(completed.count(), 0);
        const bool types = order.at(i) == 2;
        answer(mapper, handlers[order.at(i)],
               { types ? valueTypesBody({ { 0x201, "Host" } })
                       : fieldsBody(1, 0, { { 1, "f" } }) });
    }
    QCOMPARE(completed.count(), 1);
}

void tst_FieldMapper::okWithoutDataKeepsTheMaps()
{
    FieldMapper mapper(requests15());
    answer(mapper, &FieldMapper::handleStatListFields, { fieldsBody(1, 0, { { 1, "Kept" } }) });
    // A second command that brings only an ok reply leaves the maps of the first in place.
    answer(mapper, &FieldMapper::handleStatListFields, {});
    QCOMPARE(mapper.totalFieldName(100, 1), QStringLiteral("Kept"));
    QCOMPARE(mapper.maxTotals(100), 1);
}

void tst_FieldMapper::onlyTheFirstDataReplyCounts()
{
    FieldMapper mapper(requests15());
    // Each command brings two data replies; only the first of each enters the maps.
    answer(mapper, &FieldMapper::handleStatListFields,
           { fieldsBody(1, 0, { { 1, "First" } }), fieldsBody(2, 0, { { 2, "Second" } }) });
    answer(mapper, &FieldMapper::handleStatListValueTypes,
           { valueTypesBody({ { 0x201, "Host" } }), valueTypesBody({ { 0x202, "Other" } }) });
    QCOMPARE(mapper.fieldIds(100), QList<uint>{ 1 });
    QCOMPARE(mapper.maxTotals(100), 1);
    QCOMPARE(mapper.valueTypeName(0x201), QStringLiteral("Host"));
    QVERIFY(mapper.valueTypeName(0x202).isNull());
    // The second results were released: the leak checker of the test build would say so.
}

void tst_FieldMapper::unansweredRepliesAreReleased()
{
    FieldMapper mapper(requests15());
    CVMessage context(0);
    cvdb_api_msg_t *reply = dataReply(fieldsBody(1, 0, { { 1, "Lost" } }));
    // A data reply without its ok leaves the maps untouched, so results are taken in only when the
    // ok arrives.
    mapper.handleStatListFields(reply, context);
    cvdb_api_msg_destroy(reply);
    reply = dataReply(valueTypesBody({ { 0x201, "Lost" } }));
    CVMessage typesContext(0);
    mapper.handleStatListValueTypes(reply, typesContext);
    cvdb_api_msg_destroy(reply);
    // No ok reply comes (the connection went): the maps stay empty, and the mapper releases
    // the results when it goes.
    QCOMPARE(mapper.maxTotals(100), 0);
    QVERIFY(mapper.valueTypeName(0x201).isNull());
}

void tst_FieldMapper::unreadableReplyStopsTheDefinitions_data()
{
    QTest::addColumn<int>("cut");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("where");

    // Which reply is cut: 0 value types, 1 statistics fields, 2 channel fields, 3 NAT fields.
    QTest::newRow("value types cut in the last unit")
        << 0 << "statistics value types"
        << "cvdb_api_statistics_list_valuetypes_handle at statisticsfs.c:";
    QTest::newRow("statistics fields cut in a name")
        << 1 << "statistics field list" << "cvdb_api_statistics_list_fields_handle at statisticsfs.c:";
    QTest::newRow("channel fields missing a record")
        << 2 << "channel statistics field list"
        << "cvdb_api_statistics_list_fields_handle at statisticsfs.c:";
    QTest::newRow("NAT fields cut after the counts")
        << 3 << "NAT statistics field list"
        << "cvdb_api_statistics_list_fields_handle at statisticsfs.c:";
}

void tst_FieldMapper::unreadableReplyStopsTheDefinitions()
{
    QFETCH(int, cut);
    QFETCH(QString, what);
    QFETCH(QString, where);

    FieldMapper mapper(requests15());
    QSignalSpy completed(&mapper, &FieldMapper::completed);
    QSignalSpy unreadable(&mapper, &FieldMapper::unreadable);
    const QByteArray types = valueTypesBody({ { 0x201, "Host" }, { 0x202, "Service" } });
    const QByteArray fields = fieldsBody(2, 1, { { 1, "In" }, { 2, "Out" }, { 1, "Rate" } });
    // Cases: 0 drops the last two bytes of the value types; 1 drops the last three bytes of the
    // fields; 2 announces three records but carries two; 3 keeps only the two count bytes.
    const QList<QByteArray> bodies = {
        cut == 0 ? types.chopped(2) : types,
        cut == 1 ? fields.chopped(3) : fields,
        cut == 2 ? fieldsBody(2, 1, { { 1, "In" }, { 2, "Out" } }) : fields,
        cut == 3 ? fields.left(2) : fields,
    };
    // Once for a wrong reply, however many follow; every command still ends with its ok.
    answer(mapper, &FieldMapper::handleStatListValueTypes, { bodies.at(0) });
    // The cut statistics body is sent twice, yet unreadable must still fire only once.
    answer(mapper, &FieldMapper::handleStatListFields, { bodies.at(1), bodies.at(1) });
    answer(mapper, &FieldMapper::handleChannelStatFields, { bodies.at(2) });
    answer(mapper, &FieldMapper::handleNatStatsFields, { bodies.at(3) });

    QCOMPARE(completed.count(), 0);
    // The signal's first argument carries the message text.
    QCOMPARE(unreadable.count(), 1);
    const QString message = unreadable.first().first().toString();
    const QString lead =
        QStringLiteral("A reply to the request for the %1 cannot be read (%2").arg(what, where);
    // The message names the reply and the location reported for it, and ends with a fixed
    // sentence.
    QVERIFY2(message.startsWith(lead), qPrintable(message));
    QVERIFY2(message.endsWith(
                 QLatin1String("); without the field definitions no source is fetched.")),
             qPrintable(message));
    // What could not be read is not taken either.
    if (cut == 0)
        QVERIFY(mapper.valueTypeName(0x201).isNull());
    if (cut == 1)
        QCOMPARE(mapper.maxTotals(100), 0);
}

void tst_FieldMapper::emptyDump()
{
    FieldMapper mapper(requests15());
    // With no replies, each of the three families dumps max 0 for both totals and graphs, and the
    // valuetypes element is empty.
    const QString family = QStringLiteral("<totals max=\"0\"/><graphs max=\"0\"/>");
    QCOMPARE(mappingsBody(mapper),
             QStringLiteral("<mappings><valuetypes/><fields>%1</fields><channels>%1</channels>"
                            "<NAT>%1</NAT></mappings>\n")
                 .arg(family));
    // false gives compact output that begins with the XML declaration. true indents, with four
    // spaces before valuetypes.
    QVERIFY(mapper.dumpFieldsToString(false).startsWith(QLatin1String("<?xml version=\"1.0\"?>")));
    QVERIFY(mapper.dumpFieldsToString(true).contains(QLatin1String("\n    <valuetypes/>")));
}

void tst_FieldMapper::dumpCleansServerNames()
{
    FieldMapper mapper(requests15());
    answer(mapper, &FieldMapper::handleStatListFields,
           { fieldsBody(1, 1, { { 1, "Bell\007 & <tag>" }, { 2, "ok" } }) });
    const QString document = mapper.dumpFieldsToString(false);
    QXmlStreamReader reader(document);
    QStringList names;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement
            && reader.name() == QLatin1String("field"))
            names << reader.attributes().value(QLatin1String("name")).toString();
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    // The dump turns BEL into U+FFFD and escapes the & and < so the document parses, while the map
    // keeps the raw name.
    QCOMPARE(names, (QStringList{ QStringLiteral("Bell\uFFFD & <tag>"), QStringLiteral("ok") }));
    QCOMPARE(mapper.totalFieldName(100, 1), QStringLiteral("Bell\007 & <tag>"));
}

QTEST_GUILESS_MAIN(tst_FieldMapper)
#include "tst_fieldmapper.moc"
