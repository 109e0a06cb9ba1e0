#include "rawclient.h"
#include "statsmodel.h"
#include "testserverprocess.h"

#include <QtTest>

#include <memory>

using namespace Raw;
using TestModel::Query;
using TestModel::makeQuery;

Q_DECLARE_METATYPE(TestModel::Query)

namespace {

const QString address = QStringLiteral("127.0.0.203");
const quint64 seed = 7;
const int bulk = 2000;

// Requests and replies are encoded and decoded here from the protocol's layouts, not with the
// server's codec, and compared with what the shared model computes.

QByteArray thresholdBlock(const TestModel::Thresholds &thresholds)
{
    QByteArray block = u32(thresholds.fieldMask);
    for (int k = 0; k < thresholds.minimums.size(); ++k)
        block += f32(thresholds.minimums[k]) + f32(thresholds.maximums[k]);
    return block;
}

QByteArray encodeRequest(quint32 code, const Query &q)
{
    const QByteArray s3 = str(q.start) + str(q.end) + str(q.path) + u16(q.splitType);
    switch (code) {
    case StatList:
        return s3 + u32(0) + thresholdBlock(q.thresholds);
    case StatListMax:
        return s3 + u32(q.maxResult) + u32(q.sortOrder) + u32(0) + thresholdBlock(q.thresholds);
    case StatGraph:
        return s3 + u32(q.numValues) + u8(q.graphMode) + u32(0) + u8(q.usage) + u8(0);
    case StatItem:
        return s3 + u32(0);
    case StatDurationList:
        return s3 + thresholdBlock(q.thresholds);
    case StatSubscriberCountGraph:
        return s3 + u32(q.numValues);
    case StatRecursiveList:
        return s3 + u8(q.depth) + u32(0);
    case StatMergedList: {
        QByteArray fields = str(q.start) + str(q.end) + u8(q.operand) + u8(q.withData)
                + u32(quint32(q.paths.size()));
        for (const QByteArray &path : q.paths)
            fields += str(path);
        return fields;
    }
    default:
        return s3;
    }
}

QString hex(quint32 value)
{
    return QStringLiteral("0x%1").arg(value, 0, 16);
}

QString joined(const QVector<quint64> &values)
{
    QStringList texts;
    for (quint64 value : values)
        texts.append(QString::number(value));
    return texts.join(QLatin1Char(','));
}

QString joinedDoubles(const QVector<double> &values)
{
    QStringList texts;
    for (double value : values)
        texts.append(QString::number(value, 'g', 17));
    return texts.join(QLatin1Char(','));
}

// One line per record, from the model's structures; the decoders below fill the same ones.
QString describe(const TestModel::ListNode &n)
{
    return QStringLiteral("%1 <%2> @%3 split=%4 flags=%5 b=%6 mask=%7/%8 rank=%9/%10 [%11]")
            .arg(QString::fromUtf8(n.name), QString::fromUtf8(n.parent)).arg(n.depth)
            .arg(hex(n.splitType)).arg(n.flags).arg(n.wordB).arg(hex(n.valueMask))
            .arg(hex(n.extraMask)).arg(hex(n.filterMask)).arg(hex(n.filterMaskAlt))
            .arg(joined(n.values));
}

QString describe(const TestModel::ListHeader &h)
{
    QStringList pairs;
    for (const auto &pair : h.pairs)
        pairs.append(hex(pair.first) + QLatin1Char(':') + QString::number(pair.second));
    return QStringLiteral("header kind=%1 mask=%2 pairs=%3").arg(h.kind).arg(hex(h.pairMask))
            .arg(pairs.join(QLatin1Char(',')));
}

QString describe(const TestModel::DurationNode &n)
{
    return QStringLiteral("%1 split=%2 b=%3 c=%4 duration=%5").arg(QString::fromUtf8(n.name))
            .arg(hex(n.splitType)).arg(n.wordB).arg(n.wordC).arg(n.duration);
}

QString describe(const TestModel::SubscriberNode &n)
{
    return QStringLiteral("%1 split=%2 b=%3 count=%4").arg(QString::fromUtf8(n.name))
            .arg(hex(n.splitType)).arg(n.wordB).arg(n.count);
}

QString describe(const TestModel::SubItemCounts &c)
{
    QVector<quint64> counts;
    for (quint32 count : c.counts)
        counts.append(count);
    return QStringLiteral("counts %1 [%2]").arg(hex(c.mask), joined(counts));
}

QString describe(const TestModel::SubItemNode &n)
{
    return QStringLiteral("%1 split=%2 b=%3 %4").arg(QString::fromUtf8(n.name))
            .arg(hex(n.splitType)).arg(n.wordB).arg(describe(n.counts));
}

QString describe(const TestModel::SubscriberPoint &p)
{
    return QStringLiteral("t=%1 count=%2").arg(p.timestamp).arg(p.count);
}

QString describe(const TestModel::GraphRecord &r)
{
    QVector<quint64> ints;
    for (qint64 value : r.ints)
        ints.append(quint64(value));
    return QStringLiteral("t=%1 fields=%2 x=%3,%4 ints=%5 reals=%6 vt=%7 [%8]").arg(r.timestamp)
            .arg(hex(r.fieldMask)).arg(r.x1).arg(r.x2).arg(joined(ints))
            .arg(joinedDoubles(r.reals)).arg(hex(r.vtypeMask)).arg(joinedDoubles(r.vtypes));
}

template<typename Answer>
QStringList describeAll(Answer &answer)
{
    QStringList lines;
    for (const auto &node : TestModel::drain(answer))
        lines.append(describe(node));
    return lines;
}

// What the server must send for a request, as lines; "error: TEXT" for an error reply.
QStringList expectedAnswer(quint32 code, const Query &q)
{
    const TestModel::Model model(seed, bulk);
    QByteArray error;
    auto lines = [](auto &answer, QStringList head) {
        if (!answer.ok())
            return QStringList { QStringLiteral("error: ") + QString::fromUtf8(answer.error()) };
        return head + describeAll(answer);
    };
    switch (code) {
    case StatList:
    case StatListMax: {
        TestModel::ListAnswer answer(model, q, code == StatListMax);
        return lines(answer, { describe(answer.header()) });
    }
    case StatMergedList: {
        TestModel::MergedAnswer answer(model, q);
        return lines(answer, { describe(answer.header()) });
    }
    case StatRecursiveList: {
        TestModel::RecursiveAnswer answer(model, q);
        return lines(answer, {});
    }
    case StatDurationList: {
        TestModel::DurationAnswer answer(model, q);
        return lines(answer, { describe(answer.header()) });
    }
    case StatSubscriberCountList: {
        TestModel::SubscriberListAnswer answer(model, q);
        return lines(answer, {});
    }
    case StatSubItemCountList: {
        TestModel::SubItemListAnswer answer(model, q);
        return lines(answer, {});
    }
    case StatSubscriberCountGraph: {
        TestModel::SubscriberGraphAnswer answer(model, q);
        return lines(answer, { QStringLiteral("total=%1").arg(answer.total()) });
    }
    case StatGraph: {
        TestModel::GraphAnswer answer(model, q);
        QStringList result = lines(answer, { QStringLiteral("total=%1 a=%2 b=%3 usage=%4")
                                                     .arg(answer.total()).arg(answer.headerA())
                                                     .arg(answer.headerB())
                                                     .arg(answer.usageCount()) });
        QVector<quint64> bitmap;
        for (quint16 entry : answer.usageBitmap())
            bitmap.append(entry);
        if (answer.ok())
            result.append(QStringLiteral("bitmap [%1]").arg(joined(bitmap)));
        return result;
    }
    case StatItem: {
        TestModel::ListNode node;
        if (!TestModel::itemAnswer(model, q, &node, &error))
            break;
        return { describe(node) };
    }
    case StatSubscriberCount: {
        quint32 count = 0;
        if (!TestModel::subscriberCountAnswer(model, q, &count, &error))
            break;
        return { QStringLiteral("count=%1").arg(count) };
    }
    case StatSubItemCount: {
        TestModel::SubItemCounts counts;
        if (!TestModel::subItemCountAnswer(model, q, &counts, &error))
            break;
        return { describe(counts) };
    }
    }
    return { QStringLiteral("error: ") + QString::fromUtf8(error) };
}

// Readers of one record each; a short body sets in.failed.
TestModel::ListHeader readListHeader(Cursor &in, bool withKind)
{
    TestModel::ListHeader header;
    header.kind = withKind ? in.u8() : 0;
    header.pairMask = in.u32();
    const int pairs = in.u8();
    for (int k = 0; k < pairs && !in.failed; ++k) {
        const quint32 first = in.u32();
        header.pairs.append(qMakePair(first, in.u32()));
    }
    return header;
}

// The three shapes of a list node on the wire.
enum class NodeRecord {
    Plain,
    Ranked,       // with the two rank masks
    Recursive,    // without word b, with the parent's name and the depth
};

TestModel::ListNode readListNode(Cursor &in, NodeRecord shape)
{
    TestModel::ListNode node;
    node.name = in.str();
    const int values = in.u8();
    const int extras = in.u8();
    node.splitType = in.u16();
    node.valueMask = in.u32();
    node.flags = in.u16();
    if (shape != NodeRecord::Recursive)
        node.wordB = in.u16();
    node.extraMask = in.u32();
    if (shape == NodeRecord::Ranked) {
        node.filterMask = in.u32();
        node.filterMaskAlt = in.u32();
    }
    if (shape == NodeRecord::Recursive) {
        node.parent = in.str();
        node.depth = in.u8();
    }
    for (int k = 0; k < values + extras && !in.failed; ++k)
        node.values.append(in.u64());
    return node;
}

TestModel::GraphRecord readGraphRecord(Cursor &in)
{
    TestModel::GraphRecord record;
    record.fieldMask = in.u32();
    const int ints = in.u8();
    const int reals = in.u8();
    record.vtypeMask = in.u32();
    const int vtypes = in.u8();
    record.timestamp = in.u32();
    if (record.fieldMask & TestModel::GraphX1Bit)
        record.x1 = in.u64();
    if (record.fieldMask & TestModel::GraphX2Bit)
        record.x2 = in.u64();
    for (int k = 0; k < ints && !in.failed; ++k)
        record.ints.append(qint64(in.u64()));
    for (int k = 0; k < reals && !in.failed; ++k)
        record.reals.append(in.f64());
    for (int k = 0; k < vtypes && !in.failed; ++k)
        record.vtypes.append(in.f64());
    return record;
}

TestModel::SubItemCounts readSubItemCounts(Cursor &in, bool counted)
{
    TestModel::SubItemCounts counts;
    counts.mask = in.u32();
    const int n = counted ? in.u8() : qPopulationCount(counts.mask & 0x1fffffffu);
    for (int k = 0; k < n && !in.failed; ++k)
        counts.counts.append(in.u32());
    return counts;
}

// Reads the data replies of one answer. Records may not be cut between replies; only the
// graph's usage bitmap may run on. False with *problem when a body does not parse.
QStringList decodeAnswer(quint32 code, const QList<QByteArray> &bodies, QString *problem)
{
    QStringList lines;
    quint32 graphTotal = 0, graphRecords = 0, usageCount = 0;
    QByteArray bitmapBytes;
    for (int k = 0; k < bodies.size(); ++k) {
        Cursor in { bodies[k] };
        const bool first = k == 0;
        if (first && (code == StatList || code == StatListMax || code == StatMergedList))
            lines.append(describe(readListHeader(in, true)));
        if (first && code == StatDurationList)
            lines.append(describe(readListHeader(in, false)));
        if (first && code == StatSubscriberCountGraph)
            lines.append(QStringLiteral("total=%1").arg(in.u32()));
        if (first && code == StatGraph) {
            graphTotal = in.u32();
            const quint16 a = in.u16();
            const quint16 b = in.u16();
            usageCount = in.u32();
            lines.append(QStringLiteral("total=%1 a=%2 b=%3 usage=%4").arg(graphTotal).arg(a)
                                 .arg(b).arg(usageCount));
        }
        while (!in.atEnd() && !in.failed) {
            switch (code) {
            case StatList:
            case StatMergedList:
            case StatItem:
                lines.append(describe(readListNode(in, NodeRecord::Plain)));
                break;
            case StatListMax:
                lines.append(describe(readListNode(in, NodeRecord::Ranked)));
                break;
            case StatRecursiveList:
                lines.append(describe(readListNode(in, NodeRecord::Recursive)));
                break;
            case StatDurationList: {
                TestModel::DurationNode node;
                node.name = in.str();
                node.splitType = in.u16();
                node.wordB = in.u16();
                node.wordC = in.u16();
                node.duration = in.u64();
                lines.append(describe(node));
                break;
            }
            case StatSubscriberCount:
                lines.append(QStringLiteral("count=%1").arg(in.u32()));
                break;
            case StatSubscriberCountList: {
                TestModel::SubscriberNode node;
                node.name = in.str();
                node.splitType = in.u16();
                node.wordB = in.u16();
                node.count = in.u32();
                lines.append(describe(node));
                break;
            }
            case StatSubscriberCountGraph: {
                const quint32 time = in.u32();
                lines.append(describe(TestModel::SubscriberPoint { time, in.u32() }));
                break;
            }
            case StatSubItemCount:
                lines.append(describe(readSubItemCounts(in, false)));
                break;
            case StatSubItemCountList: {
                TestModel::SubItemNode node;
                node.name = in.str();
                node.splitType = in.u16();
                node.wordB = in.u16();
                node.counts = readSubItemCounts(in, true);
                lines.append(describe(node));
                break;
            }
            case StatGraph:
                if (graphRecords < graphTotal) {
                    lines.append(describe(readGraphRecord(in)));
                    ++graphRecords;
                } else {
                    bitmapBytes += in.take(in.bytes.size() - in.pos);
                }
                break;
            }
        }
        if (in.failed) {
            *problem = QStringLiteral("data reply %1 of %2 is cut").arg(k + 1).arg(bodies.size());
            return lines;
        }
    }
    if (code == StatGraph) {
        Cursor bitmap { bitmapBytes };
        QVector<quint64> entries;
        while (!bitmap.atEnd() && !bitmap.failed)
            entries.append(bitmap.u16());
        lines.append(QStringLiteral("bitmap [%1]").arg(joined(entries)));
        if (quint32(entries.size()) != usageCount || bitmap.failed)
            *problem = QStringLiteral("%1 bitmap bytes for %2 entries").arg(bitmapBytes.size())
                               .arg(usageCount);
    }
    return lines;
}

// The recursive record carries no word b; the expected lines drop it the same way.
QStringList withoutWordB(QStringList lines)
{
    for (QString &line : lines)
        line.replace(QRegularExpression(QStringLiteral(" b=\\d+ ")), QStringLiteral(" b=0 "));
    return lines;
}

TestModel::Thresholds limits(quint32 mask, QVector<float> minimums, QVector<float> maximums)
{
    TestModel::Thresholds thresholds;
    thresholds.fieldMask = mask;
    thresholds.minimums = std::move(minimums);
    thresholds.maximums = std::move(maximums);
    return thresholds;
}

} // namespace

class tst_Statistics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void fieldDefinitions_data();
    void fieldDefinitions();
    void answers_data();
    void answers();
    void replySizeScenario_data();
    void replySizeScenario();
    void streamedAnswerKeepsOrder();
    void protocol150();

private:
    void startServer(const QStringList &arguments);
    // A logged-in client with a session in a statistics transaction.
    bool connectClient(Client *client, quint32 *session);
    void checkAnswer(quint32 code, const Query &q, int minReplies);

    std::unique_ptr<TestServerProcess> m_server;
};

void tst_Statistics::startServer(const QStringList &arguments)
{
    if (m_server && m_server->isRunning())
        QVERIFY2(m_server->stop(), qPrintable(m_server->errorString()));
    m_server = std::make_unique<TestServerProcess>(address);
    QVERIFY2(m_server->start(arguments), qPrintable(m_server->errorString()));
}

void tst_Statistics::initTestCase()
{
    startServer({ QStringLiteral("--seed=%1").arg(seed),
                  QStringLiteral("--model-scale=%1").arg(bulk) });
}

void tst_Statistics::cleanupTestCase()
{
    QVERIFY2(m_server->stop(), qPrintable(m_server->errorString()));
}

bool tst_Statistics::connectClient(Client *client, quint32 *session)
{
    if (!client->logIn())
        return false;
    *session = client->openSession(5);
    return *session != 0;
}

void tst_Statistics::checkAnswer(quint32 code, const Query &q, int minReplies)
{
    Client client(address);
    quint32 session = 0;
    QVERIFY2(connectClient(&client, &session), qPrintable(client.error()));
    Reply last;
    const QList<QByteArray> bodies =
            client.collect(client.command(code, session, encodeRequest(code, q)), &last);
    QStringList received;
    if (last.type == Error) {
        QVERIFY(bodies.isEmpty());
        received.append(QStringLiteral("error: ") + QString::fromUtf8(last.reason));
    } else {
        QCOMPARE(last.type, quint32(Ok));
        QVERIFY2(bodies.size() >= minReplies, qPrintable(QString::number(bodies.size())));
        QString problem;
        received = decodeAnswer(code, bodies, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    QStringList expected = expectedAnswer(code, q);
    if (code == StatRecursiveList)
        expected = withoutWordB(expected);
    QCOMPARE(received.size(), expected.size());
    QCOMPARE(received, expected);
}

void tst_Statistics::fieldDefinitions_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<int>("family");

    QTest::newRow("value types") << quint32(StatValueTypes) << -1;
    QTest::newRow("statistics fields") << quint32(StatFields) << int(TestModel::StatisticsFamily);
    QTest::newRow("channel fields") << quint32(StatChannelFields)
                                    << int(TestModel::ChannelFamily);
    QTest::newRow("NAT fields") << quint32(StatNatFields) << int(TestModel::NatFamily);
}

void tst_Statistics::fieldDefinitions()
{
    QFETCH(quint32, code);
    QFETCH(int, family);

    Client client(address);
    quint32 session = 0;
    QVERIFY2(connectClient(&client, &session), qPrintable(client.error()));
    Reply last;
    const QList<QByteArray> bodies = client.collect(client.command(code, session), &last);
    QCOMPARE(last.type, quint32(Ok));
    // Clients apply the first data reply only.
    QCOMPARE(bodies.size(), 1);
    Cursor in { bodies.first() };
    QStringList received, expected;
    if (family < 0) {
        while (in.bytes.size() - in.pos >= 2) {
            const quint16 id = in.u16();
            const quint8 flags = in.u8();
            const QByteArray name = in.str();
            received.append(QStringLiteral("%1 %2 %3 %4").arg(hex(id)).arg(flags)
                                    .arg(QString::fromUtf8(name), QString::fromUtf8(in.str())));
        }
        for (const TestModel::ValueType &type : TestModel::valueTypes())
            expected.append(QStringLiteral("%1 %2 %3 %4").arg(hex(type.id)).arg(type.flags)
                                    .arg(QLatin1String(type.name), QLatin1String(type.unit)));
        QCOMPARE(expected.size(), 26);
    } else {
        const TestModel::FieldList &list = TestModel::fields(TestModel::Family(family));
        const int totals = in.u8();
        const int graphs = in.u8();
        QCOMPARE(totals, list.totals.size());
        QCOMPARE(graphs, list.graphs.size());
        for (int k = 0; k < totals + graphs; ++k) {
            const quint32 id = in.u32();
            const quint8 kind = in.u8();
            const quint8 flags = in.u8();
            received.append(QStringLiteral("%1 %2 %3 %4").arg(hex(id)).arg(kind).arg(flags)
                                    .arg(QString::fromUtf8(in.str())));
        }
        for (const TestModel::Field &field : list.totals + list.graphs)
            expected.append(QStringLiteral("%1 %2 %3 %4").arg(hex(field.id)).arg(field.kind)
                                    .arg(field.flags).arg(QLatin1String(field.name)));
    }
    QVERIFY(in.atEnd() && !in.failed);
    QCOMPARE(received, expected);
}

void tst_Statistics::answers_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<Query>("q");
    QTest::addColumn<int>("minReplies");

    using namespace TestModel;
    QTest::newRow("list /Sales?Group/") << quint32(StatList)
                                        << makeQuery("/Sales?Group/", GroupType) << 1;
    QTest::newRow("list of the root") << quint32(StatList) << makeQuery("/", 0) << 1;
    QTest::newRow("list of channels") << quint32(StatList)
                                      << makeQuery("/Links?ChannelGroup/", ChannelGroupType) << 1;
    QTest::newRow("list of NAT rules") << quint32(StatList)
                                       << makeQuery("/Nat?NatPool/", NatPoolType) << 1;
    Query limited = makeQuery("/Lab?Group/", GroupType, "2024-03-01", "2024-03-07");
    limited.thresholds = limits(0x202, { 1000, 50000 }, { 0, 900000 });
    QTest::newRow("list with two thresholds") << quint32(StatList) << limited << 1;
    QTest::newRow("list of a leaf") << quint32(StatList) << makeQuery("/Sales/Shop", ServiceType)
                                    << 1;
    QTest::newRow("list in 2040") << quint32(StatList)
                                  << makeQuery("/Lab?Group/", GroupType, "2040-02-29 12:00",
                                           "2040-03-01 00:00")
                                  << 1;
    QTest::newRow("list of 2000 bulk hosts") << quint32(StatList) << makeQuery("/Bulk/", GroupType)
                                             << 5;
    Query top = makeQuery("/Lab?Group/", GroupType);
    top.maxResult = 2;
    QTest::newRow("limited list, top 2 descending") << quint32(StatListMax) << top << 1;
    top.maxResult = 1;
    top.sortOrder = 0xffffffff;
    top.thresholds = limits(0x1, { 100000 }, { 0 });
    QTest::newRow("limited list, top 1 ascending, threshold") << quint32(StatListMax) << top << 1;
    Query merged = makeQuery(QByteArray(), 0, "2024-03-01", "2024-03-31");
    merged.paths = { "/Sales?Group/Web?Host/", "/Lab?Group/Web?Host/", "/Lab/Z\xc3\xbcrich" };
    QTest::newRow("merged list, and") << quint32(StatMergedList) << merged << 1;
    merged.operand = 0;
    QTest::newRow("merged list, or") << quint32(StatMergedList) << merged << 1;
    merged.withData = 0;
    QTest::newRow("merged list, or without data") << quint32(StatMergedList) << merged << 1;
    Query recursive = makeQuery("/", 0);
    recursive.depth = 3;
    QTest::newRow("recursive list of the root, depth 3") << quint32(StatRecursiveList)
                                                         << recursive << 1;
    QTest::newRow("item Web") << quint32(StatItem) << makeQuery("/Sales/Web?Host", HostType) << 1;
    QTest::newRow("item Uplink, channel family") << quint32(StatItem)
            << makeQuery("/Links?ChannelGroup/Uplink?Channel/", ChannelType) << 1;
    QTest::newRow("item NAT address") << quint32(StatItem)
            << makeQuery("/Nat/Outbound/192.0.2.1?NatAddress/", NatAddressType) << 1;
    QTest::newRow("item of the root") << quint32(StatItem) << makeQuery("", 0) << 1;
    QTest::newRow("duration list /Lab?Group/") << quint32(StatDurationList)
                                               << makeQuery("/Lab?Group/", GroupType) << 1;
    Query durations = makeQuery("/Lab?Group/", GroupType);
    durations.thresholds = limits(0x800, { 0 }, { 500000 });
    QTest::newRow("duration list with a threshold") << quint32(StatDurationList) << durations
                                                    << 1;
    Query graph = makeQuery("/Sales/Web?Host/", HostType, "2024-03-01 00:00", "2024-03-02 00:00");
    graph.numValues = 289;
    QTest::newRow("graph, a day of 289") << quint32(StatGraph) << graph << 1;
    graph.graphMode = 1;
    graph.usage = 1;
    QTest::newRow("graph, size mode and usage") << quint32(StatGraph) << graph << 1;
    graph.graphMode = 2;
    for (const char *quirk : { "Quiet", "Gaps", "Echo", "Wide" }) {
        graph.path = QByteArray("/Lab/") + quirk;
        QTest::newRow(qPrintable(QStringLiteral("graph of %1 with usage").arg(quirk)))
                << quint32(StatGraph) << graph << 1;
    }
    graph.usage = 0;
    graph.path = "/Links/Uplink";
    graph.splitType = ChannelType;
    QTest::newRow("graph of a channel") << quint32(StatGraph) << graph << 1;
    graph.path = "/Nat/Inbound";
    graph.splitType = NatRuleType;
    QTest::newRow("graph of a NAT rule") << quint32(StatGraph) << graph << 1;
    Query late = makeQuery("/Lab/Web", HostType, "2040-01-01", "2040-01-02");
    late.numValues = 48;
    QTest::newRow("graph after 2038") << quint32(StatGraph) << late << 1;
    Query month = makeQuery("/Lab/mail+1", HostType, "2024-01-01", "2024-01-31");
    month.numValues = 8928;
    month.usage = 1;
    QTest::newRow("graph of 31 days at 5 minutes") << quint32(StatGraph) << month << 40;
    QTest::newRow("subscriber count") << quint32(StatSubscriberCount) << makeQuery("/Lab/Web", 0)
                                      << 1;
    QTest::newRow("subscriber count list") << quint32(StatSubscriberCountList)
                                           << makeQuery("/Subscribers?Group/", GroupType) << 1;
    Query subscribers = makeQuery("/Subscribers/alice", SubscriberType, "2024-03-01",
                              "2024-03-07");
    subscribers.numValues = 168;
    QTest::newRow("subscriber count graph, a week hourly") << quint32(StatSubscriberCountGraph)
                                                           << subscribers << 1;
    QTest::newRow("sub-item count of the root") << quint32(StatSubItemCount) << makeQuery("/", 0)
                                                << 1;
    QTest::newRow("sub-item count of a leaf") << quint32(StatSubItemCount)
                                              << makeQuery("/Sales/Shop", 0) << 1;
    QTest::newRow("sub-item count list") << quint32(StatSubItemCountList)
                                         << makeQuery("/Sales?Group/", GroupType) << 1;
}

void tst_Statistics::answers()
{
    QFETCH(quint32, code);
    QFETCH(Query, q);
    QFETCH(int, minReplies);

    checkAnswer(code, q, minReplies);
}

void tst_Statistics::replySizeScenario_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<Query>("q");

    QTest::newRow("list") << quint32(StatList) << makeQuery("/Lab?Group/", TestModel::GroupType);
    Query graph = makeQuery("/Lab/Quiet", TestModel::HostType);
    graph.numValues = 50;
    graph.usage = 1;
    QTest::newRow("graph with usage") << quint32(StatGraph) << graph;
    QTest::newRow("sub-item count list") << quint32(StatSubItemCountList) << makeQuery("/", 0);
}

void tst_Statistics::replySizeScenario()
{
    QFETCH(quint32, code);
    QFETCH(Query, q);

    startServer({ QStringLiteral("--seed=%1").arg(seed),
                  QStringLiteral("--model-scale=%1").arg(bulk),
                  QStringLiteral("--scenario=reply-size=60") });
    checkAnswer(code, q, 3);
    Client client(address);
    quint32 session = 0;
    QVERIFY2(connectClient(&client, &session), qPrintable(client.error()));
    Reply last;
    // Every body stays within the limit: these records are all smaller.
    for (const QByteArray &body : client.collect(
                 client.command(StatSubscriberCountList, session,
                                encodeRequest(StatSubscriberCountList, makeQuery("/Lab/", 0))),
                 &last))
        QVERIFY2(body.size() <= 60, body.toHex(' ').constData());
    startServer({ QStringLiteral("--seed=%1").arg(seed),
                  QStringLiteral("--model-scale=%1").arg(bulk) });
}

void tst_Statistics::streamedAnswerKeepsOrder()
{
    // About 4 MB of list: the server produces it as the socket drains.
    startServer({ QStringLiteral("--seed=%1").arg(seed), QStringLiteral("--model-scale=30000") });
    Client client(address);
    quint32 session = 0;
    QVERIFY2(connectClient(&client, &session), qPrintable(client.error()));
    const quint32 listCid = client.command(StatList, session,
                                           encodeRequest(StatList, makeQuery("/Bulk/", 0)));
    const quint32 versionCid = client.command(SessionVersion, session);
    int nodes = 0;
    int replies = 0;
    for (;;) {
        Reply reply = client.readReply();
        QVERIFY(reply.type != 0);
        QCOMPARE(reply.cid, listCid);
        if (reply.type == Ok)
            break;
        QCOMPARE(reply.type, quint32(Data));
        if (replies++ == 0)
            readListHeader(reply.body, true);
        while (!reply.body.atEnd() && !reply.body.failed) {
            const TestModel::ListNode node = readListNode(reply.body, NodeRecord::Plain);
            ++nodes;
            QCOMPARE(node.name,
                     QByteArray("h") + QByteArray::number(nodes).rightJustified(7, '0'));
        }
        QVERIFY(!reply.body.failed);
    }
    QCOMPARE(nodes, 30000);
    QVERIFY(replies > 100);
    Reply last;
    QCOMPARE(client.collect(versionCid, &last).size(), 1);
    QCOMPARE(last.type, quint32(Ok));
    startServer({ QStringLiteral("--seed=%1").arg(seed),
                  QStringLiteral("--model-scale=%1").arg(bulk) });
}

void tst_Statistics::protocol150()
{
    startServer({ QStringLiteral("--seed=%1").arg(seed),
                  QStringLiteral("--model-scale=%1").arg(bulk),
                  QStringLiteral("--protocol=15.0") });
    Query graph = makeQuery("/Sales/Mail", TestModel::HostType);
    graph.numValues = 24;
    checkAnswer(StatGraph, graph, 1);
    checkAnswer(StatList, makeQuery("/Sales/", TestModel::GroupType), 1);
}

QTEST_GUILESS_MAIN(tst_Statistics)
#include "tst_statistics.moc"
