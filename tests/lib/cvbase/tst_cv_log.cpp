// Log facilities and levels: the gate, the two outputs and the level-table message.
#include "cvtest_child.h"

#include "cv_init.h"
#include "cv_log.h"
#include "cv_msg.h"

#include <QtTest>

#include <string.h>
#include <syslog.h>

class tst_cv_log : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void defaultLevels();
    void outputs_data();
    void outputs();
    void longTextIsCut();
    void setters();
    void facilityFind_data();
    void facilityFind();
    void hexdump();
    void openLogsStart();
    void tablePut();
    void tableRoundTrip();
    void tableGet_data();
    void tableGet();
    void tablePutWithoutRoom();

private:
    int m_saved[CV_LOG_FACILITY_COUNT];
};

namespace {

cv_msg_t *tableMessage(const QList<QPair<QByteArray, int>> &entries, int count = -1)
{
    cv_msg_t *msg = cv_msg_new(0);
    cv_msg_put_u16(msg, count < 0 ? entries.size() : count);
    for (const auto &e : entries) {
        cv_msg_put_str(msg, e.first.constData());
        cv_msg_put_u8(msg, (u8)e.second);
    }
    return msg;
}

} // namespace

void tst_cv_log::initTestCase()
{
    memcpy(m_saved, cv_log_levels, sizeof m_saved);
    QVERIFY(cv_init(0));
}

void tst_cv_log::init()
{
    memcpy(cv_log_levels, m_saved, sizeof m_saved);
}

void tst_cv_log::defaultLevels()
{
    for (int i = 0; i < CV_LOG_FACILITY_COUNT; ++i) {
        int want = 6;
        if (i == 37 || i == 39 || i == 47 || i == 48)
            want = 4;
        else if (i == 50)
            want = 7;
        QCOMPARE(m_saved[i], want);
    }
    QCOMPARE(cv_log_facility_name(CV_LOG_GENERAL), "General");
}

void tst_cv_log::outputs_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("priority");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("stderrText");
    QTest::newRow("Warning: system log only")
        << 4 << LOG_WARNING << "[General:Warning] disk 3" << QByteArray();
    QTest::newRow("Alert: both") << 1 << LOG_ALERT << "[General:Alert] disk 3"
                                 << QByteArray("[General:Alert] disk 3\n");
    QTest::newRow("Emergency: both") << 0 << LOG_EMERG << "[General:Emergency] disk 3"
                                     << QByteArray("[General:Emergency] disk 3\n");
    QTest::newRow("Verbose: debug priority")
        << 8 << LOG_DEBUG << "[General:Verbose] disk 3" << QByteArray();
}

void tst_cv_log::outputs()
{
    QFETCH(int, level);
    QFETCH(int, priority);
    QFETCH(QString, line);
    QFETCH(QByteArray, stderrText);
    {
        CvLogCapture log;
        cv_log(CV_LOG_GENERAL, (unsigned)level, "disk %d", 3);
        QCOMPARE(log.lines, QStringList{line});
        QCOMPARE(log.priorities, QList<int>{priority});
    }
    const CvChildResult r = cvRunInChild([level] { cv_log(CV_LOG_GENERAL, (unsigned)level, "disk %d", 3); });
    QCOMPARE(r.err, stderrText);
}

void tst_cv_log::longTextIsCut()
{
    CvLogCapture log;
    const QByteArray text(5000, 'a');
    cv_log(CV_LOG_GENERAL, CV_LOG_WARNING, "%s", text.constData());
    QCOMPARE(log.lines.first(), QStringLiteral("[General:Warning] ") + QString(4095, QLatin1Char('a')));
}

void tst_cv_log::setters()
{
    cv_log_set_level(CV_LOG_FACILITY_COUNT, 3);
    cv_log_set_level(0, 9);
    QCOMPARE(memcmp(cv_log_levels, m_saved, sizeof m_saved), 0);
    cv_log_set_level(5, 2);
    QCOMPARE(cv_log_levels[5], 2);
    QVERIFY(!cv_log_set_all_levels(9));
    QCOMPARE(cv_log_levels[0], 6);
    QVERIFY(cv_log_set_all_levels(8));
    for (int l : cv_log_levels)
        QCOMPARE(l, 8);
    QVERIFY(cv_log_enabled(CV_LOG_GENERAL, CV_LOG_VERBOSE));
    QVERIFY(!cv_log_enabled(CV_LOG_FACILITY_COUNT, CV_LOG_EMERGENCY));
}

void tst_cv_log::facilityFind_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("index");
    QTest::newRow("general") << QByteArray("general") << 14;
    QTest::newRow("GENERAL") << QByteArray("GENERAL") << 14;
    QTest::newRow("Memory") << QByteArray("Memory") << 1;
    QTest::newRow("Locks") << QByteArray("locks") << 32;
    QTest::newRow("unknown") << QByteArray("no such facility") << -1;
    QTest::newRow("empty") << QByteArray("") << -1;
}

void tst_cv_log::facilityFind()
{
    QFETCH(QByteArray, name);
    QFETCH(int, index);
    QCOMPARE(cv_log_facility_find(name.constData()), index);
}

void tst_cv_log::hexdump()
{
    CvLogCapture log;
    cv_log_hexdump(CV_LOG_GENERAL, CV_LOG_DEBUG, reinterpret_cast<const u8 *>("0123456789ABCDEFxy"), 18);
    QCOMPARE(log.lines,
             (QStringList{
                 "[General:Debug] 00000000: 3031 3233 3435 3637  3839 4142 4344 4546  01234567 89ABCDEF",
                 "[General:Debug] 00000010: 7879" + QString(37, QLatin1Char(' ')) + " xy"}));
}

void tst_cv_log::openLogsStart()
{
    CvLogCapture log;
    cv_log_open("tst_cv_log", LOG_USER);
    QCOMPARE(log.lines, QStringList{"[General:Info] LOGFILE STARTED"});
}

void tst_cv_log::tablePut()
{
    cv_msg_t *msg = cv_msg_new(1);
    cv_log_msg_put(msg);
    unsigned names = 0;
    for (int i = 0; i < CV_LOG_FACILITY_COUNT; ++i)
        names += strlen(cv_log_facility_name(i)) + 1;
    QCOMPARE((unsigned)msg->len, 2 + 53 * 5 + names);
    u16 count = 0;
    QVERIFY(cv_msg_get_u16(msg, &count));
    QCOMPARE(count, u16(53));
    char name[64];
    for (int i = 0; i < 53; ++i) {
        u8 level;
        QVERIFY(cv_msg_get_str(msg, name, sizeof name));
        QVERIFY(cv_msg_get_u8(msg, &level));
        QCOMPARE(name, cv_log_facility_name(i));
        QCOMPARE((int)level, cv_log_levels[i]);
    }
    cv_msg_destroy(msg);
}

void tst_cv_log::tableRoundTrip()
{
    cv_log_set_level(3, 1);
    cv_log_set_level(50, 8);
    cv_msg_t *msg = cv_msg_new(1);
    cv_log_msg_put(msg);
    cv_log_set_all_levels(5);
    QVERIFY(cv_log_msg_get(msg));
    QCOMPARE(cv_log_levels[3], 1);
    QCOMPARE(cv_log_levels[50], 8);
    QCOMPARE(cv_log_levels[0], 6);
    cv_msg_destroy(msg);
}

void tst_cv_log::tableGet_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("memoryLevel");
    QTest::addColumn<int>("locksLevel");

    const QByteArray longName = QByteArray("Memory") + QByteArray(94, 'x');
    auto payload = [](const QList<QPair<QByteArray, int>> &entries, int count = -1, int cut = 0) {
        cv_msg_t *m = tableMessage(entries, count);
        QByteArray bytes(reinterpret_cast<const char *>(m->data), m->len - cut);
        cv_msg_destroy(m);
        return bytes;
    };
    const QString mismatch = QStringLiteral(
        "[General:Warning] Mismatch in number of expected log facilities. Got=%1 Expected=53. "
        "Continuing with those I got.");
    QTest::newRow("two entries")
        << payload({{"Memory", 2}, {"locks", 7}}) << true
        << QStringList{mismatch.arg(2), "[General:Debug] Setting loglevel Critical for [Memory]",
                       "[General:Debug] Setting loglevel Debug for [Locks]"}
        << 2 << 7;
    QTest::newRow("count 0") << payload({}) << true << QStringList{mismatch.arg(0)} << 6 << 6;
    QTest::newRow("100-character name")
        << payload({{longName, 2}, {"Locks", 3}}) << true
        << QStringList{mismatch.arg(2),
                       "[General:Warning] Failed to find any log facility named '"
                           + QString::fromLatin1(longName.left(63)) + "'.",
                       "[General:Debug] Setting loglevel Error for [Locks]"}
        << 6 << 3;
    QTest::newRow("level 9")
        << payload({{"Memory", 9}}) << true
        << QStringList{mismatch.arg(1), "[General:Warning] Log level=9 is too high for 'Memory'."}
        << 6 << 6;
    QTest::newRow("empty message") << QByteArray() << false
        << QStringList{"[General:Error] Failed to read number of log facilities from cv_msg_t."}
        << 6 << 6;
    QTest::newRow("name cut short")
        << payload({{"Memory", 2}, {"Locks", 3}}, -1, 3) << false
        << QStringList{mismatch.arg(2), "[General:Debug] Setting loglevel Critical for [Memory]",
                       "[General:Error] Failed to read log facility name."}
        << 2 << 6;
    QTest::newRow("level missing")
        << payload({{"Memory", 2}}, -1, 1) << false
        << QStringList{mismatch.arg(1), "[General:Error] Failed to read log facility level."}
        << 6 << 6;
    QTest::newRow("count above the entries")
        << payload({{"Memory", 2}}, 2) << false
        << QStringList{mismatch.arg(2), "[General:Debug] Setting loglevel Critical for [Memory]",
                       "[General:Error] Failed to read log facility name."}
        << 2 << 6;
}

void tst_cv_log::tableGet()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, result);
    QFETCH(QStringList, lines);
    QFETCH(int, memoryLevel);
    QFETCH(int, locksLevel);
    cv_log_set_level(CV_LOG_GENERAL, CV_LOG_DEBUG);
    cv_msg_t *msg = cv_msg_new(0);
    cv_msg_put_bytes(msg, payload.constData(), payload.size());
    CvLogCapture log;
    QCOMPARE(cv_log_msg_get(msg), result);
    QCOMPARE(log.lines, lines);
    QCOMPARE(cv_log_levels[CV_LOG_MEMORY], memoryLevel);
    QCOMPARE(cv_log_levels[CV_LOG_LOCKS], locksLevel);
    cv_msg_destroy(msg);
}

void tst_cv_log::tablePutWithoutRoom()
{
    const CvChildResult r = cvRunInChild([] {
        cv_log_set_stderr_level(CV_LOG_CRITICAL);
        cv_msg_t *msg = cv_msg_new(0);
        static const u8 filler[CV_MSG_MAX_PAYLOAD - 30] = {};
        cv_msg_put_bytes(msg, filler, sizeof filler);
        cv_log_msg_put(msg);
    });
    QVERIFY(r.abortedBySignal());
    QVERIFY2(QRegularExpression(
                 "^\\[General:Critical\\] CV-BUG at cv_log\\.cpp:\\d+/cv_log_msg_put\\(\\): "
                 "cv_msg_free_bytes \\(msg\\) == 0  Out of space in cv_msg_t$")
                 .match(r.errLines().value(0))
                 .hasMatch(),
             r.err.constData());
}

QTEST_APPLESS_MAIN(tst_cv_log)
#include "tst_cv_log.moc"
