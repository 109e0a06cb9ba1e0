#include "rawclient.h"
#include "testserverprocess.h"

#include <QtTest>

using namespace Raw;

namespace {

const QString address = QStringLiteral("127.0.0.204");

QByteArray s3(const QByteArray &path, const QByteArray &start = "2024-03-01",
              const QByteArray &end = "2024-03-01")
{
    return str(start) + str(end) + str(path);
}

QByteArray itemFields(const QByteArray &path)
{
    return s3(path) + u16(0) + u32(0);
}

QByteArray mergedFields(const QList<QByteArray> &paths)
{
    QByteArray fields = str("2024-03-01") + str("2024-03-01") + u8(1) + u8(1)
            + u32(quint32(paths.size()));
    for (const QByteArray &path : paths)
        fields += str(path);
    return fields;
}

} // namespace

class tst_StatisticsErrors : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void refused_data();
    void refused();
    void needsStatisticsTransaction_data();
    void needsStatisticsTransaction();
    void failPath_data();
    void failPath();
    void layoutCheck_data();
    void layoutCheck();

private:
    void start(const QStringList &arguments = QStringList());
    // The reason of the error reply, or "ok" after an answer.
    QByteArray answer(quint32 code, const QByteArray &fields, int transactionKind = 5);
    // The columns code, fields and reason, and the test of one such row on a server started
    // with the arguments.
    static void answerColumns();
    void expectAnswer(const QStringList &arguments);

    TestServerProcess m_server { address };
};

void tst_StatisticsErrors::start(const QStringList &arguments)
{
    QVERIFY2(m_server.start(arguments), qPrintable(m_server.errorString()));
}

void tst_StatisticsErrors::cleanup()
{
    if (m_server.isRunning())
        QVERIFY2(m_server.stop(), qPrintable(m_server.errorString()));
}

QByteArray tst_StatisticsErrors::answer(quint32 code, const QByteArray &fields,
                                        int transactionKind)
{
    Client client(address);
    if (!client.logIn())
        return "log-in failed: " + client.error().toUtf8();
    Reply last;
    quint32 session = Cursor { client.collect(client.command(SessionNew, 0), &last).value(0) }
                              .u32();
    if (transactionKind != 0)
        client.collect(client.command(Begin, session, u32(transactionKind) + u8(0)), &last);
    const QList<QByteArray> data = client.collect(client.command(code, session, fields), &last);
    if (last.type == Ok)
        return "ok";
    return data.isEmpty() ? last.reason : "data before the error";
}

void tst_StatisticsErrors::answerColumns()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<QByteArray>("reason");
}

void tst_StatisticsErrors::expectAnswer(const QStringList &arguments)
{
    QFETCH(quint32, code);
    QFETCH(QByteArray, fields);
    QFETCH(QByteArray, reason);

    start(arguments);
    QCOMPARE(answer(code, fields), reason);
}

void tst_StatisticsErrors::refused_data()
{
    answerColumns();
    QTest::newRow("unknown path") << quint32(StatItem) << itemFields("/Sales?Group/Nope?Host/")
                                  << QByteArray("No such path \"/Sales?Group/Nope?Host/\"");
    QTest::newRow("wildcard path") << quint32(StatList)
                                   << s3("/Sales?Group/*?Host/") + u16(0) + u32(0) + u32(0)
                                   << QByteArray("No such path \"/Sales?Group/*?Host/\"");
    QTest::newRow("start not a date") << quint32(StatSubscriberCount)
                                      << s3("/Lab/", "yesterday") + u16(0)
                                      << QByteArray("Invalid period start \"yesterday\"");
    QTest::newRow("end before start") << quint32(StatSubscriberCountList)
            << s3("/Lab/", "2024-03-01 12:00", "2024-03-01 11:59") + u16(0)
            << QByteArray("Period \"2024-03-01 12:00\" to \"2024-03-01 11:59\" ends before it "
                          "starts");
    QTest::newRow("period beyond 2106") << quint32(StatSubItemCount)
            << s3("/Lab/", "2106-02-07", "2106-02-07") + u16(0)
            << QByteArray("Period \"2106-02-07\" to \"2106-02-07\" is outside 1970-01-01 to "
                          "2106-02-07");
    QTest::newRow("unknown split type") << quint32(StatSubItemCountList)
                                        << s3("/Lab/") + u16(0x217)
                                        << QByteArray("Unknown split type 535");
    QTest::newRow("unknown threshold field") << quint32(StatDurationList)
            << s3("/Lab/") + u16(0) + u32(0x1000) + f32(0) + f32(0)
            << QByteArray("Unknown threshold field 0x1000");
    QTest::newRow("graph of 0 values") << quint32(StatGraph)
            << s3("/Lab/Web") + u16(0) + u32(0) + u8(2) + u32(0) + u8(0) + u8(0)
            << QByteArray("Invalid number of values 0");
    QTest::newRow("subscriber graph of 1048577 values") << quint32(StatSubscriberCountGraph)
            << s3("/Lab/Web") + u16(0) + u32(1048577)
            << QByteArray("Invalid number of values 1048577");
    QTest::newRow("merged list without paths") << quint32(StatMergedList) << mergedFields({})
                                               << QByteArray("Merged list without paths");
    QTest::newRow("merged list, second path unknown") << quint32(StatMergedList)
            << mergedFields({ "/Sales/Web", "/Sales/Nope" })
            << QByteArray("No such path \"/Sales/Nope\"");
    QTest::newRow("unanswered statistics request") << quint32(0x19a12)
            << s3("/") + u16(0) + u8(1) + u32(0) << QByteArray("Unknown command 0x19a12");
}

void tst_StatisticsErrors::refused()
{
    expectAnswer(QStringList());
}

void tst_StatisticsErrors::needsStatisticsTransaction_data()
{
    QTest::addColumn<int>("transactionKind");
    QTest::addColumn<QByteArray>("reason");

    QTest::newRow("no transaction") << 0 << QByteArray("No transaction is open");
    QTest::newRow("file-server transaction") << 10 << QByteArray("Not a statistics transaction");
    QTest::newRow("statistics transaction") << 5 << QByteArray("ok");
}

void tst_StatisticsErrors::needsStatisticsTransaction()
{
    QFETCH(int, transactionKind);
    QFETCH(QByteArray, reason);

    start();
    QCOMPARE(answer(StatValueTypes, QByteArray(), transactionKind), reason);
}

void tst_StatisticsErrors::failPath_data()
{
    answerColumns();
    QTest::newRow("item of the object") << quint32(StatItem)
                                        << itemFields("/Sales?Group/Web?Host/")
            << QByteArray("Simulated failure for \"/Sales?Group/Web?Host/\"");
    QTest::newRow("graph of the object, untyped") << quint32(StatGraph)
            << s3("Sales/Web") + u16(0) + u32(24) + u8(2) + u32(0) + u8(0) + u8(0)
            << QByteArray("Simulated failure for \"Sales/Web\"");
    QTest::newRow("merged list naming it second") << quint32(StatMergedList)
            << mergedFields({ "/Sales/Mail", "/Sales/Web" })
            << QByteArray("Simulated failure for \"/Sales/Web\"");
    QTest::newRow("item of a sibling") << quint32(StatItem) << itemFields("/Sales/Mail")
                                       << QByteArray("ok");
    QTest::newRow("list of the parent") << quint32(StatList)
                                        << s3("/Sales/") + u16(0) + u32(0) + u32(0)
                                        << QByteArray("ok");
    QTest::newRow("same name elsewhere") << quint32(StatItem) << itemFields("/Lab/Web")
                                         << QByteArray("ok");
    QTest::newRow("a bad period still says so") << quint32(StatSubscriberCount)
            << s3("/Sales/Web", "2024-03-01", "nope") + u16(0)
            << QByteArray("Invalid period end \"nope\"");
}

void tst_StatisticsErrors::failPath()
{
    expectAnswer({ QStringLiteral("--scenario=fail-path=/Sales?Group/Web?Host/") });
}

void tst_StatisticsErrors::layoutCheck_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<QByteArray>("problem");

    QTest::newRow("list, bytes left over") << quint32(StatList)
            << s3("/") + u16(0) + u32(0) + u32(0) + "xyz"
            << QByteArray("STATREADER_LIST: 3 bytes left over after the threshold block");
    QTest::newRow("list, threshold limits missing") << quint32(StatList)
            << s3("/") + u16(0) + u32(0) + u32(0x3) + f32(1)
            << QByteArray("STATREADER_LIST: the threshold block: mask 0x3 needs 16 bytes of "
                          "limits, 4 bytes left");
    QTest::newRow("graph, string count 0x7fffffff") << quint32(StatGraph)
            << str("2024-03-01") + u32(0x7fffffff) + "2024"
            << QByteArray("STATREADER_GRAPH: the end of the period: count 2147483647 with "
                          "4 bytes left");
    QTest::newRow("merged list, count 0xffffffff") << quint32(StatMergedList)
            << str("a") + str("b") + u8(1) + u8(1) + u32(0xffffffff)
            << QByteArray("STATREADER_MERGED_LIST: the path list: count 4294967295 with "
                          "0 bytes left");
    QTest::newRow("value types with a payload") << quint32(StatValueTypes) << u32(1)
            << QByteArray("STATREADER_LIST_VALUETYPES: 4 bytes left over after the header");
    QTest::newRow("recursive list, depth missing") << quint32(StatRecursiveList)
            << s3("/") + u16(0)
            << QByteArray("STATREADER_RECURSIVE_LIST_2: the depth is missing (0 bytes left)");
}

void tst_StatisticsErrors::layoutCheck()
{
    QFETCH(quint32, code);
    QFETCH(QByteArray, fields);
    QFETCH(QByteArray, problem);

    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("frames.log"));
    start({ QStringLiteral("--frame-log=") + logPath });
    Client client(address);
    QVERIFY2(client.logIn(), qPrintable(client.error()));
    const quint32 session = client.openSession(5);
    Reply last;
    const quint32 cid = client.command(code, session, fields);
    const QList<QByteArray> data = client.collect(cid, &last);
    QVERIFY(data.isEmpty());
    QCOMPARE(last.type, quint32(Error));
    const int colon = problem.indexOf(": ");
    QCOMPARE(last.reason, "Malformed request: " + problem.mid(colon + 2));

    // The connection goes on.
    const quint32 next = client.command(StatValueTypes, session);
    client.collect(next, &last);
    QCOMPARE(last.type, quint32(Ok));

    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray expected = "#1 malformed 0x" + QByteArray::number(code, 16) + ' ' + problem;
    const QList<QByteArray> lines = log.readAll().split('\n');
    QVERIFY2(lines.contains(expected), lines.join('\n').constData());
    // Both commands' last replies are noted as they leave, the failed one and the answered one.
    const QByteArray answered = "#1 answered 0x" + QByteArray::number(code, 16) + " cid "
                                + QByteArray::number(cid);
    QVERIFY2(lines.contains(answered), lines.join('\n').constData());
    QVERIFY2(lines.contains("#1 answered 0x19a08 cid " + QByteArray::number(next)),
             lines.join('\n').constData());
}

QTEST_GUILESS_MAIN(tst_StatisticsErrors)
#include "tst_statisticserrors.moc"
