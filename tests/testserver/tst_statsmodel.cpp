#include "statsmodel.h"

#include <QtTest>

#include <cmath>

using namespace TestModel;

namespace {

// The formulas as testserver/README.md states them, written out again from the text, so that
// the README and the shared model cannot drift apart unnoticed.
namespace Documented {

quint64 mix(quint64 z)
{
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

quint64 key(const QByteArray &path)
{
    quint64 h = 14695981039346656037ULL;
    for (unsigned char c : path)
        h = (h ^ c) * 1099511628211ULL;
    return h;
}

quint64 hash(quint64 seed, std::initializer_list<quint64> words)
{
    quint64 x = mix(seed);
    for (quint64 w : words)
        x = mix(x ^ w);
    return x;
}

qint64 utc(int y, int m, int d, int hh = 0, int mm = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hh, mm), Qt::UTC).toSecsSinceEpoch();
}

} // namespace Documented

// The nodes of a plain or limited list.
QVector<ListNode> listed(const Model &model, const Query &query, bool limited = false)
{
    ListAnswer answer(model, query, limited);
    return drain(answer);
}

QStringList names(const QVector<ListNode> &nodes)
{
    QStringList result;
    for (const ListNode &node : nodes)
        result.append(QString::fromUtf8(node.name));
    return result;
}

} // namespace

class tst_StatsModel : public QObject
{
    Q_OBJECT

private slots:
    void documentedFormulas();
    void documentedGraphRecord();
    void findsPaths_data();
    void findsPaths();
    void catalogue();
    void periods_data();
    void periods();
    void series_data();
    void series();
    void listedChildren();
    void thresholds_data();
    void thresholds();
    void limitedListRanks_data();
    void limitedListRanks();
    void mergedList_data();
    void mergedList();
    void recursiveList_data();
    void recursiveList();
    void graphQuirks();
    void usageBitmap();
    void counts();
    void errors_data();
    void errors();
};

void tst_StatsModel::documentedFormulas()
{
    const quint64 seed = 7;
    const Model model(seed);
    const QByteArray path = "/Sales?Group/Web?Host/";
    const Object web = model.object(model.tree().find(path));
    QCOMPARE(web.key, Documented::key(path));
    const qint64 start = Documented::utc(2024, 3, 1);
    const qint64 end = Documented::utc(2024, 3, 2);
    const Period period { start, end };
    const quint64 s = quint64(start), e = quint64(end);

    QCOMPARE(model.total(web, StatisticsFamily, 3, period),
             Documented::hash(seed, { 'T', web.key, 0, 3, s, e }) % 1000000);
    QCOMPARE(model.total(web, ChannelFamily, 3, period),
             Documented::hash(seed, { 'T', web.key, 1, 3, s, e }) % 1000000);
    QCOMPARE(model.valueTypeValue(web, 1, period),
             Documented::hash(seed, { 'V', web.key, 1, s, e }) % 1000000);
    QCOMPARE(model.subscriberCount(web, period),
             quint32(Documented::hash(seed, { 'S', web.key, s, e }) % 100000));
    QCOMPARE(model.duration(web, period),
             Documented::hash(seed, { 'D', web.key, s, e }) % (e - s + 1));
    QCOMPARE(model.subscriberPoint(web, start + 300),
             quint32(Documented::hash(seed, { 'C', web.key, s + 300 }) % 100000));
    // The seed changes every value.
    QVERIFY(Model(8).total(web, StatisticsFamily, 3, period)
            != model.total(web, StatisticsFamily, 3, period));
}

void tst_StatsModel::documentedGraphRecord()
{
    const quint64 seed = 11;
    const Model model(seed);
    const Object sales = model.object(model.tree().find("/Sales?Group/"));
    Series series;
    series.first = Documented::utc(2040, 1, 1);
    series.resolution = 300;
    series.count = 3;
    const GraphRecord size = model.graphRecord(sales, StatisticsFamily, series, 2, 1);
    const quint64 t = quint64(series.first + 600);
    QCOMPARE(size.timestamp, quint32(t));
    QVERIFY(size.timestamp > 0x80000000u);
    QCOMPARE(size.fieldMask, quint32(0xffff));
    // Bits 0, 1 and 13 are integers; the others, bit 12 included, doubles.
    QCOMPARE(size.ints.size(), 3);
    QCOMPARE(size.reals.size(), 13);
    QCOMPARE(size.ints[2], qint64(Documented::hash(seed, { 'G', sales.key, 0, 13, t }) % 100000));
    QCOMPARE(size.reals[0], double(Documented::hash(seed, { 'G', sales.key, 0, 2, t }) % 4000000)
                                    / 4.0);
    // Sales has hosts and a service: value-type bits 0 and 1.
    QCOMPARE(size.vtypeMask, quint32(0x3));
    QCOMPARE(size.vtypes.size(), 2);
    QCOMPARE(size.vtypes[1], double(Documented::hash(seed, { 'W', sales.key, 1, t }) % 4000000)
                                     / 4.0);
    const GraphRecord speed = model.graphRecord(sales, StatisticsFamily, series, 2, 2);
    QCOMPARE(speed.ints, size.ints);
    QCOMPARE(speed.reals[0], size.reals[0] / 300);
    QCOMPARE(speed.vtypes[1], size.vtypes[1] / 300);

    // Value-type entries are laid out by bit: Subscribers carries bit 2 only.
    const Object subscribers = model.object(model.tree().find("/Subscribers?Group/"));
    const GraphRecord byBit = model.graphRecord(subscribers, StatisticsFamily, series, 0, 1);
    QCOMPARE(byBit.vtypeMask, quint32(0x4));
    QCOMPARE(byBit.vtypes.size(), 3);
    QCOMPARE(byBit.vtypes[0], 0.0);
    QCOMPARE(byBit.vtypes[1], 0.0);
}

void tst_StatsModel::findsPaths_data()
{
    QTest::addColumn<int>("bulk");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("canonical");

    QTest::newRow("typed") << 0 << QByteArray("/Sales?Group/Web?Host/")
                           << QByteArray("/Sales?Group/Web?Host/");
    QTest::newRow("untyped, no slashes at the ends") << 0 << QByteArray("Sales/Web")
                                                     << QByteArray("/Sales?Group/Web?Host/");
    QTest::newRow("same name under another parent") << 0 << QByteArray("/Lab?Group/Web?Host/")
                                                    << QByteArray("/Lab?Group/Web?Host/");
    QTest::newRow("empty") << 0 << QByteArray() << QByteArray("/");
    QTest::newRow("//") << 0 << QByteArray("//") << QByteArray("/");
    QTest::newRow("UTF-8 name") << 0 << QByteArray("/Lab?Group/Z\xc3\xbcrich?Host/")
                                << QByteArray("/Lab?Group/Z\xc3\xbcrich?Host/");
    QTest::newRow("apostrophe") << 0 << QByteArray("/Lab/O'Brien/tcp?Protocol")
                                << QByteArray("/Lab?Group/O'Brien?Host/tcp?Protocol/");
    QTest::newRow("channel") << 0 << QByteArray("/Links?ChannelGroup/Uplink?Channel/")
                             << QByteArray("/Links?ChannelGroup/Uplink?Channel/");
    QTest::newRow("NAT address") << 0 << QByteArray("/Nat/Outbound/192.0.2.1?NatAddress/")
                                 << QByteArray("/Nat?NatPool/Outbound?NatRule/"
                                               "192.0.2.1?NatAddress/");
    QTest::newRow("bulk host") << 5 << QByteArray("/Bulk?Group/h0000005?Host/")
                               << QByteArray("/Bulk?Group/h0000005?Host/");
    QTest::newRow("wrong type") << 0 << QByteArray("/Sales?Host/") << QByteArray();
    QTest::newRow("type case") << 0 << QByteArray("/Sales?group/") << QByteArray();
    QTest::newRow("unknown child") << 0 << QByteArray("/Sales?Group/Nope?Host/") << QByteArray();
    QTest::newRow("wildcard") << 0 << QByteArray("/Sales?Group/*?Host/") << QByteArray();
    QTest::newRow("bulk without scale") << 0 << QByteArray("/Bulk?Group/") << QByteArray();
    QTest::newRow("bulk host beyond the scale") << 5 << QByteArray("/Bulk/h0000006/")
                                                << QByteArray();
    QTest::newRow("bulk host, 6 digits") << 5 << QByteArray("/Bulk/h000005/") << QByteArray();
    QTest::newRow("bulk host, sign") << 5 << QByteArray("/Bulk/h+000005/") << QByteArray();
}

void tst_StatsModel::findsPaths()
{
    QFETCH(int, bulk);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, canonical);

    const Tree tree(bulk);
    const int id = tree.find(path);
    QCOMPARE(id >= 0, !canonical.isEmpty());
    if (id >= 0) {
        QCOMPARE(tree.path(id), canonical);
        QCOMPARE(tree.find(tree.path(id)), id);
    }
}

void tst_StatsModel::catalogue()
{
    // Value-type ids 0x201 to 0x216 are contiguous, so bit b is always the id 0x201 + b.
    for (int bit = 0; bit < ValueTypeBitCount; ++bit)
        QVERIFY(valueType(FirstValueTypeId + bit));
    QCOMPARE(valueType(ChannelType)->name, "Channel");
    QCOMPARE(valueTypeBit(NatRuleType), -1);
    QCOMPARE(familyOf(ChannelGroupType), ChannelFamily);
    QCOMPARE(familyOf(1283), NatFamily);
    QCOMPARE(familyOf(HostType), StatisticsFamily);

    for (Family family : { StatisticsFamily, ChannelFamily, NatFamily }) {
        const FieldList &list = fields(family);
        // Graph fields hold the bits 0 to W - 1; totals ascend; no name serves twice.
        QCOMPARE(graphFieldMask(family), (1u << list.graphs.size()) - 1);
        QSet<QByteArray> seen;
        quint32 previous = 0;
        for (const Field &field : list.totals) {
            QVERIFY(field.id > previous);
            previous = field.id;
        }
        for (const Field &field : list.totals + list.graphs) {
            QCOMPARE(qPopulationCount(field.id), 1u);
            QVERIFY2(!seen.contains(field.name), field.name);
            seen.insert(field.name);
        }
    }
    // The NAT totals use bits above its graph fields, so the ids never collide.
    QCOMPARE(totalFieldMask(NatFamily) & graphFieldMask(NatFamily), 0u);
}

void tst_StatsModel::periods_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("end");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<QByteArray>("error");

    using Documented::utc;
    QTest::newRow("one day, dates") << QByteArray("2013-01-05") << QByteArray("2013-01-05")
                                    << utc(2013, 1, 5) << utc(2013, 1, 6) << QByteArray();
    QTest::newRow("minutes") << QByteArray("2013-01-05 08:30") << QByteArray("2013-01-06 00:00")
                             << utc(2013, 1, 5, 8, 30) << utc(2013, 1, 6) << QByteArray();
    QTest::newRow("same minute") << QByteArray("2013-01-05 08:30")
                                 << QByteArray("2013-01-05 08:30") << utc(2013, 1, 5, 8, 30)
                                 << utc(2013, 1, 5, 8, 30) << QByteArray();
    QTest::newRow("after 2038") << QByteArray("2040-02-29") << QByteArray("2040-02-29")
                                << utc(2040, 2, 29) << utc(2040, 3, 1) << QByteArray();
    QTest::newRow("last day a time stamp holds") << QByteArray("2106-02-06")
                                                 << QByteArray("2106-02-06")
                                                 << utc(2106, 2, 6) << utc(2106, 2, 7)
                                                 << QByteArray();
    QTest::newRow("end beyond 32 bits") << QByteArray("2106-02-07") << QByteArray("2106-02-07")
            << qint64(0) << qint64(0)
            << QByteArray("Period \"2106-02-07\" to \"2106-02-07\" is outside 1970-01-01 to "
                          "2106-02-07");
    QTest::newRow("before 1970") << QByteArray("1969-12-31") << QByteArray("1970-01-01")
            << qint64(0) << qint64(0)
            << QByteArray("Period \"1969-12-31\" to \"1970-01-01\" is outside 1970-01-01 to "
                          "2106-02-07");
    // A date-only end is the end of its day: the day before the start ends where it starts.
    QTest::newRow("end on the day before") << QByteArray("2013-01-05")
                                           << QByteArray("2013-01-04") << utc(2013, 1, 5)
                                           << utc(2013, 1, 5) << QByteArray();
    QTest::newRow("ends before it starts") << QByteArray("2013-01-05") << QByteArray("2013-01-03")
            << qint64(0) << qint64(0)
            << QByteArray("Period \"2013-01-05\" to \"2013-01-03\" ends before it starts");
    QTest::newRow("February 30") << QByteArray("2013-02-30") << QByteArray("2013-03-01")
            << qint64(0) << qint64(0) << QByteArray("Invalid period start \"2013-02-30\"");
    QTest::newRow("24:00") << QByteArray("2013-02-01") << QByteArray("2013-02-01 24:00")
            << qint64(0) << qint64(0) << QByteArray("Invalid period end \"2013-02-01 24:00\"");
    QTest::newRow("seconds") << QByteArray("2013-02-01 00:00:00") << QByteArray("2013-02-01")
            << qint64(0) << qint64(0)
            << QByteArray("Invalid period start \"2013-02-01 00:00:00\"");
    QTest::newRow("one-digit month") << QByteArray("2013-2-01") << QByteArray("2013-02-01")
            << qint64(0) << qint64(0) << QByteArray("Invalid period start \"2013-2-01\"");
    QTest::newRow("empty") << QByteArray() << QByteArray("2013-02-01") << qint64(0) << qint64(0)
                           << QByteArray("Invalid period start \"\"");
}

void tst_StatsModel::periods()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, end);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(QByteArray, error);

    Period period;
    QByteArray why;
    QCOMPARE(parsePeriod(start, end, &period, &why), error.isEmpty());
    QCOMPARE(why, error);
    if (error.isEmpty()) {
        QCOMPARE(period.start, from);
        QCOMPARE(period.end, to);
    }
}

void tst_StatsModel::series_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("end");
    QTest::addColumn<quint32>("numValues");
    QTest::addColumn<qint64>("resolution");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<int>("count");

    using Documented::utc;
    QTest::newRow("a day of 289, both midnights") << QByteArray("2013-01-05 00:00")
            << QByteArray("2013-01-06 00:00") << 289u << qint64(300) << utc(2013, 1, 5) << 289;
    QTest::newRow("a day of 288") << QByteArray("2013-01-05") << QByteArray("2013-01-05") << 288u
                                  << qint64(300) << utc(2013, 1, 5) << 288;
    QTest::newRow("a week of 2016") << QByteArray("2013-01-07") << QByteArray("2013-01-13")
                                    << 2016u << qint64(300) << utc(2013, 1, 7) << 2016;
    QTest::newRow("31 days of 8928") << QByteArray("2024-01-01") << QByteArray("2024-01-31")
                                     << 8928u << qint64(300) << utc(2024, 1, 1) << 8928;
    QTest::newRow("a day of 24") << QByteArray("2013-01-05") << QByteArray("2013-01-05") << 24u
                                 << qint64(3600) << utc(2013, 1, 5) << 24;
    QTest::newRow("a day of 10000") << QByteArray("2013-01-05") << QByteArray("2013-01-05")
                                    << 10000u << qint64(60) << utc(2013, 1, 5) << 1441;
    QTest::newRow("31 days of 1") << QByteArray("2024-01-01") << QByteArray("2024-01-31") << 1u
                                  << qint64(86400 * 31) << qint64(19723 / 31 * 31 + 31) * 86400
                                  << 1;
    QTest::newRow("start between points") << QByteArray("2013-01-05 08:07")
            << QByteArray("2013-01-05 09:00") << 100u << qint64(60) << utc(2013, 1, 5, 8, 7)
            << 54;
    QTest::newRow("hourly, start between points") << QByteArray("2013-01-05 08:07")
            << QByteArray("2013-01-06 08:07") << 24u << qint64(3600) << utc(2013, 1, 5, 9, 0)
            << 24;
    QTest::newRow("zero length") << QByteArray("2013-01-05 08:07")
            << QByteArray("2013-01-05 08:07") << 5u << qint64(60) << utc(2013, 1, 5, 8, 7) << 1;
    QTest::newRow("after 2038") << QByteArray("2040-06-01") << QByteArray("2040-06-01") << 288u
                                << qint64(300) << utc(2040, 6, 1) << 288;
}

void tst_StatsModel::series()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, end);
    QFETCH(quint32, numValues);
    QFETCH(qint64, resolution);
    QFETCH(qint64, first);
    QFETCH(int, count);

    Period period;
    QByteArray error;
    QVERIFY(parsePeriod(start, end, &period, &error));
    Series series;
    QVERIFY(graphSeries(period, numValues, &series, &error));
    QCOMPARE(series.resolution, resolution);
    QCOMPARE(series.first, first);
    QCOMPARE(series.count, count);
    QVERIFY(series.at(count - 1) <= period.end);
}

void tst_StatsModel::listedChildren()
{
    const Model model(3);
    ListAnswer answer(model, makeQuery("/Sales?Group/", GroupType), false);
    QVERIFY2(answer.ok(), answer.error().constData());
    QCOMPARE(answer.header().kind, quint8(0));
    const QVector<ListNode> nodes = drain(answer);
    QCOMPARE(names(nodes), QStringList({ "Web", "Mail", "Files", "Shop" }));
    const ListNode &web = nodes[0];
    QCOMPARE(web.splitType, quint16(HostType));
    QCOMPARE(web.flags, quint16(HasChildren));
    QCOMPARE(web.wordB, quint16(2));
    QCOMPARE(web.valueMask, totalFieldMask(StatisticsFamily));
    QCOMPARE(web.extraMask, 1u << valueTypeBit(ServiceType));
    QCOMPARE(web.values.size(), 13);
    // Files carries the first four totals only and has no children; Shop is a service.
    QCOMPARE(nodes[2].valueMask, 0xfu);
    QCOMPARE(nodes[2].flags, quint16(0));
    QCOMPARE(nodes[2].extraMask, 0u);
    QCOMPARE(nodes[3].splitType, quint16(ServiceType));

    // The split type chooses the family of the values.
    QCOMPARE(listed(model, makeQuery("/Links/", ChannelGroupType)).first().valueMask,
             totalFieldMask(ChannelFamily));
    QCOMPARE(listed(model, makeQuery("/Nat/", NatPoolType)).first().valueMask, 0x700u);
}

void tst_StatsModel::thresholds_data()
{
    QTest::addColumn<float>("minimumShare");
    QTest::addColumn<float>("maximumShare");

    QTest::newRow("no upper limit (maximum 0)") << 0.5f << 0.0f;
    QTest::newRow("between") << 0.2f << 0.8f;
    QTest::newRow("below") << 0.0f << 0.5f;
}

void tst_StatsModel::thresholds()
{
    QFETCH(float, minimumShare);
    QFETCH(float, maximumShare);

    const Model model(5);
    Query query = makeQuery("/Lab?Group/", GroupType);
    const QVector<ListNode> children = listed(model, query);
    // Limits on "Bytes out" (bit 1) and "Flows" (bit 9); values range below 1,000,000.
    const float minimum = minimumShare * 1000000, maximum = maximumShare * 1000000;
    query.thresholds.fieldMask = (1u << 1) | (1u << 9);
    query.thresholds.minimums = { minimum, 0 };
    query.thresholds.maximums = { maximum, 0 };
    QStringList expected;
    for (const ListNode &child : children) {
        const double value = double(child.values[1]);
        if (value >= minimum && (maximum == 0 || value <= maximum))
            expected.append(QString::fromUtf8(child.name));
    }
    ListAnswer limited(model, query, false);
    QVERIFY(limited.ok());
    QCOMPARE(names(drain(limited)), expected);
    QCOMPARE(limited.header().pairMask, query.thresholds.fieldMask);
    QCOMPARE(limited.header().pairs.size(), 2);
    QCOMPARE(limited.header().pairs[1], qMakePair(1u << 9, quint32(children.size())));
    QVERIFY(expected.size() > 0 && expected.size() < children.size());
}

void tst_StatsModel::limitedListRanks_data()
{
    QTest::addColumn<quint32>("maxResult");
    QTest::addColumn<quint32>("sortOrder");

    QTest::newRow("top 1, descending") << 1u << 0u;
    QTest::newRow("top 3, ascending") << 3u << 0xffffffffu;
    QTest::newRow("more than there are") << 100u << 0u;
}

void tst_StatsModel::limitedListRanks()
{
    QFETCH(quint32, maxResult);
    QFETCH(quint32, sortOrder);

    const Model model(9);
    Query query = makeQuery("/Lab?Group/", GroupType, "2024-03-01", "2024-03-31");
    const QVector<ListNode> children = listed(model, query);
    query.maxResult = maxResult;
    query.sortOrder = sortOrder;
    QCOMPARE(ListAnswer(model, query, true).header().kind, quint8(1));
    const QVector<ListNode> ranked = listed(model, query, true);

    // Bit 5 ("Drops/s"): the nodes whose value is among the maxResult best, ties by order.
    QVector<QPair<quint64, QByteArray>> byValue;
    for (const ListNode &child : children)
        byValue.append(qMakePair(child.values[5], child.name));
    std::stable_sort(byValue.begin(), byValue.end(), [sortOrder](const auto &a, const auto &b) {
        return sortOrder ? a.first < b.first : a.first > b.first;
    });
    QSet<QByteArray> best;
    for (int k = 0; k < qMin(int(maxResult), byValue.size()); ++k)
        best.insert(byValue[k].second);
    QSet<QByteArray> flagged;
    for (const ListNode &node : ranked) {
        QVERIFY(node.filterMask != 0 || node.filterMaskAlt != 0);
        if (node.filterMask & (1u << 5))
            flagged.insert(node.name);
    }
    QCOMPARE(flagged, best);
    // Value types rank by their own bit: "Service" is bit 1.
    int serviceRanked = 0;
    for (const ListNode &node : ranked)
        serviceRanked += (node.filterMaskAlt & 0x2) ? 1 : 0;
    int carriers = 0;
    for (const ListNode &child : children)
        carriers += (child.extraMask & 0x2) ? 1 : 0;
    QCOMPARE(serviceRanked, qMin(int(maxResult), carriers));
}

void tst_StatsModel::mergedList_data()
{
    QTest::addColumn<quint8>("operand");
    QTest::addColumn<quint8>("withData");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("and") << quint8(1) << quint8(1) << QStringList { "dns" };
    QTest::newRow("or") << quint8(0) << quint8(1)
                        << QStringList { "http", "https", "dns", "smtp", "imap" };
    QTest::newRow("or without data") << quint8(0) << quint8(0)
                                     << QStringList { "http", "https", "dns", "smtp", "imap" };
}

void tst_StatsModel::mergedList()
{
    QFETCH(quint8, operand);
    QFETCH(quint8, withData);
    QFETCH(QStringList, expected);

    const Model model(4);
    Query query = makeQuery(QByteArray(), 0, "2024-03-01", "2024-03-02");
    query.paths = { "/Sales?Group/Web?Host/", "/Sales?Group/Mail?Host" };
    query.operand = operand;
    query.withData = withData;
    MergedAnswer answer(model, query);
    QVERIFY2(answer.ok(), answer.error().constData());
    const QVector<ListNode> nodes = drain(answer);
    QCOMPARE(names(nodes), expected);
    const ListNode &dns = nodes[expected.indexOf(QStringLiteral("dns"))];
    if (!withData) {
        QCOMPARE(dns.valueMask, 0u);
        QVERIFY(dns.values.isEmpty());
        return;
    }
    // Values are the sums of both dns services, in the statistics family.
    Period period;
    QByteArray error;
    QVERIFY(parsePeriod(query.start, query.end, &period, &error));
    const Object first = model.object(model.tree().find("/Sales/Web/dns"));
    const Object second = model.object(model.tree().find("/Sales/Mail/dns"));
    QCOMPARE(dns.valueMask, totalFieldMask(StatisticsFamily));
    QCOMPARE(dns.values[4], model.total(first, StatisticsFamily, 4, period)
                                    + model.total(second, StatisticsFamily, 4, period));
}

void tst_StatsModel::recursiveList_data()
{
    QTest::addColumn<quint8>("depth");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("depth 0") << quint8(0) << QStringList();
    QTest::newRow("depth 1") << quint8(1)
                             << QStringList { "Web@1", "Mail@1", "Files@1", "Shop@1" };
    const QStringList wholeTree { "Web@1", "Web/http@2", "Web/https@2", "Web/dns@2", "Mail@1",
                                  "Mail/smtp@2", "Mail/imap@2", "Mail/dns@2", "Files@1",
                                  "Shop@1" };
    QTest::newRow("depth 2") << quint8(2) << wholeTree;
    QTest::newRow("depth 255") << quint8(255) << wholeTree;
}

void tst_StatsModel::recursiveList()
{
    QFETCH(quint8, depth);
    QFETCH(QStringList, expected);

    const Model model(1);
    Query query = makeQuery("/Sales?Group/", GroupType);
    query.depth = depth;
    RecursiveAnswer answer(model, query);
    QVERIFY(answer.ok());
    QStringList seen;
    for (const ListNode &node : drain(answer)) {
        const QByteArray label = node.depth == 1 ? node.name : node.parent + '/' + node.name;
        seen.append(QString::fromUtf8(label) + QStringLiteral("@%1").arg(node.depth));
    }
    QCOMPARE(seen, expected);
}

void tst_StatsModel::graphQuirks()
{
    const Model model(2);
    Query query = makeQuery(QByteArray(), HostType);
    query.numValues = 288;
    auto graph = [&](const QByteArray &path) {
        query.path = path;
        GraphAnswer answer(model, query);
        return drain(answer);
    };
    const QVector<GraphRecord> quiet = graph("/Lab/Quiet");
    QCOMPARE(quiet.size(), 288);
    QVERIFY(quiet[0].hasData());
    QVERIFY(!quiet[1].hasData());
    QVERIFY(quiet[2].hasData());
    QCOMPARE(quiet[2].ints, QVector<qint64>({ 0, -1, -1 }));
    QCOMPARE(quiet[2].reals.first(), -1.0);

    const QVector<GraphRecord> gaps = graph("/Lab/Gaps");
    QVERIFY(!gaps[1].hasData());
    QVERIFY(std::isnan(gaps[1].reals.first()));
    QVERIFY(gaps[2].hasData());

    const QVector<GraphRecord> echo = graph("/Lab/Echo");
    QCOMPARE(echo.size(), 289);
    QCOMPARE(echo.last().timestamp, echo.first().timestamp);
    QCOMPARE(echo.last().reals, echo.first().reals);

    const QVector<GraphRecord> wide = graph("/Lab/Wide");
    QCOMPARE(wide[3].fieldMask, 0xffffu | GraphX1Bit | GraphX2Bit);
    QCOMPARE(wide[3].x1, quint64(wide[3].timestamp) * 1000);
    QVERIFY(wide[3].x2 != 0);
    QCOMPARE(graph("/Lab/mail.1")[3].fieldMask, 0xffffu);
}

void tst_StatsModel::usageBitmap()
{
    const Model model(2);
    Query query = makeQuery("/Lab/Quiet", HostType, "2024-03-01 00:00", "2024-03-01 00:39");
    query.numValues = 40;
    query.usage = 1;
    GraphAnswer answer(model, query);
    QCOMPARE(answer.usageCount(), 3u);
    drain(answer);
    // Records 1, 4, 7, ... have no data.
    QCOMPARE(answer.usageBitmap(), QVector<quint16>({ 0xdb6d, 0x6db6, 0x00db }));
    query.usage = 0;
    GraphAnswer without(model, query);
    QCOMPARE(without.usageCount(), 0u);
}

void tst_StatsModel::counts()
{
    const Model model(6, 1000);
    SubItemCounts counts;
    QByteArray error;
    QVERIFY(subItemCountAnswer(model, makeQuery("/Sales/", 0), &counts, &error));
    QCOMPARE(counts.mask, 0x3u);
    QCOMPARE(counts.counts, QVector<quint32>({ 3, 1 }));
    QVERIFY(subItemCountAnswer(model, makeQuery("/", 0), &counts, &error));
    // Groups (bit 5) and the channel group (bit 21); the NAT pool has no bit.
    QCOMPARE(counts.mask, (1u << 5) | (1u << 21));
    QCOMPARE(counts.counts, QVector<quint32>({ 4, 1 }));

    SubItemListAnswer list(model, makeQuery("/Bulk/", 0));
    const QVector<SubItemNode> hosts = drain(list);
    QCOMPARE(hosts.size(), 1000);
    QCOMPARE(hosts.last().name, QByteArray("h0001000"));
    QCOMPARE(hosts.last().counts.mask, 0u);

    quint32 subscribers = 0;
    QVERIFY(subscriberCountAnswer(model, makeQuery("/Lab/", 0), &subscribers, &error));
    QVERIFY(subscribers < 100000);
}

void tst_StatsModel::errors_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<quint16>("splitType");
    QTest::addColumn<quint32>("thresholdMask");
    QTest::addColumn<QByteArray>("error");

    QTest::newRow("unknown path") << QByteArray("/Sales?Group/Nope/") << quint16(0) << 0u
                                  << QByteArray("No such path \"/Sales?Group/Nope/\"");
    QTest::newRow("unknown split type") << QByteArray("/Sales/") << quint16(0x217) << 0u
                                        << QByteArray("Unknown split type 535");
    QTest::newRow("NAT split type") << QByteArray("/Nat/") << quint16(NatPoolType) << 0x100u
                                    << QByteArray();
    QTest::newRow("graph field in the threshold block") << QByteArray("/Sales/") << quint16(0)
            << 0x1001u << QByteArray("Unknown threshold field 0x1000");
    QTest::newRow("statistics field on a channel list") << QByteArray("/Links/")
            << quint16(ChannelGroupType) << 0x40u << QByteArray("Unknown threshold field 0x40");
}

void tst_StatsModel::errors()
{
    QFETCH(QByteArray, path);
    QFETCH(quint16, splitType);
    QFETCH(quint32, thresholdMask);
    QFETCH(QByteArray, error);

    const Model model;
    Query query = makeQuery(path, splitType);
    query.thresholds.fieldMask = thresholdMask;
    query.thresholds.minimums.fill(0, qPopulationCount(thresholdMask));
    query.thresholds.maximums.fill(0, qPopulationCount(thresholdMask));
    ListAnswer answer(model, query, false);
    QCOMPARE(answer.ok(), error.isEmpty());
    QCOMPARE(answer.error(), error);
}

QTEST_APPLESS_MAIN(tst_StatsModel)
#include "tst_statsmodel.moc"
