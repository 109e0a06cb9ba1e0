// Start and end of the library, the fatal and soft checks, and the clock.
#include "cvtest_child.h"

#include "cv_bug.h"
#include "cv_init.h"
#include "cv_log.h"
#include "cv_malloc.h"
#include "cv_time.h"

#include <QDateTime>
#include <QtTest>

namespace {

int bugLine;

void bugWithText()
{
    cv_log_set_stderr_level(CV_LOG_CRITICAL);
    bugLine = __LINE__; CV_BUG_ON(1 + 1 == 2, "value %d of '%s'", 7, "x");
}

void bugWithoutText()
{
    cv_log_set_stderr_level(CV_LOG_CRITICAL);
    bugLine = __LINE__; CV_BUG_ON(bugLine > 0);
}

void bugWithoutCondition()
{
    cv_log_set_stderr_level(CV_LOG_CRITICAL);
    bugLine = __LINE__; CV_BUG("plain %s", "text");
}

void bareBug()
{
    cv_log_set_stderr_level(CV_LOG_CRITICAL);
    bugLine = __LINE__; CV_BUG();
}

void bugWithGeneralBelowCritical()
{
    cv_log_set_stderr_level(CV_LOG_VERBOSE);
    cv_log_set_level(CV_LOG_GENERAL, CV_LOG_ALERT);
    CV_BUG_ON(true, "never shown");
}

void falseConditionGoesOn()
{
    CV_BUG_ON(1 + 1 == 3, "not reached");
}

int badnessLine;

void badness()
{
    badnessLine = __LINE__; CV_BADNESS("soft %d", 3);
}

} // namespace

class tst_cv_init : public QObject
{
    Q_OBJECT

    // The library is started only inside the children, so that each starts from scratch.
private slots:
    void fatalCheckLine_data();
    void fatalCheckLine();
    void fatalCheckDumpsTheStack();
    void fatalCheckSilentBelowCritical();
    void falseConditionContinues();
    void softCheck();
    void softCheckGated();
    void initFlags_data();
    void initFlags();
    void initWithoutAccounting();
    void clock();
};

void tst_cv_init::fatalCheckLine_data()
{
    QTest::addColumn<void *>("fn");
    QTest::addColumn<QString>("func");
    QTest::addColumn<QString>("tail");
    QTest::newRow("condition and text")
        << (void *)&bugWithText << "bugWithText" << "1 + 1 == 2  value 7 of 'x'";
    QTest::newRow("condition, empty text")
        << (void *)&bugWithoutText << "bugWithoutText" << "bugLine > 0  ";
    QTest::newRow("text without condition")
        << (void *)&bugWithoutCondition << "bugWithoutCondition" << "plain text";
    QTest::newRow("bare prefix") << (void *)&bareBug << "bareBug" << "";
}

void tst_cv_init::fatalCheckLine()
{
    QFETCH(void *, fn);
    QFETCH(QString, func);
    QFETCH(QString, tail);
    void (*call)() = reinterpret_cast<void (*)()>(fn);
    const CvChildResult r = cvRunInChild(call);
    QVERIFY(r.abortedBySignal());
    const QStringList lines = r.errLines();
    QVERIFY(!lines.isEmpty());
    const QRegularExpression re(QStringLiteral("^\\[General:Critical\\] CV-BUG at tst_cv_init\\.cpp:(\\d+)/")
                                + QRegularExpression::escape(func + QStringLiteral("(): ") + tail)
                                + QLatin1Char('$'));
    QVERIFY2(re.match(lines.first()).hasMatch(), qPrintable(lines.first()));
}

void tst_cv_init::fatalCheckDumpsTheStack()
{
    const CvChildResult r = cvRunInChild(bugWithText);
    QVERIFY(r.abortedBySignal());
    const QStringList lines = r.errLines();
    QVERIFY(lines.size() > 2);
    for (int i = 1; i < lines.size(); ++i)
        QVERIFY2(lines[i].startsWith(QStringLiteral("[General:Critical]       ")), qPrintable(lines[i]));
}

void tst_cv_init::fatalCheckSilentBelowCritical()
{
    const CvChildResult r = cvRunInChild(bugWithGeneralBelowCritical);
    QVERIFY(r.abortedBySignal());
    QCOMPARE(r.err, QByteArray());
}

void tst_cv_init::falseConditionContinues()
{
    const CvChildResult r = cvRunInChild(falseConditionGoesOn);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QByteArray());
}

void tst_cv_init::softCheck()
{
    CvLogCapture log;
    badness();
    QCOMPARE(log.lines, QStringList{QStringLiteral("[General:Warning] CV-BADNESS at tst_cv_init.cpp:%1/badness(): soft 3")
                                        .arg(badnessLine)});
    QCOMPARE(log.priorities, QList<int>{4});
}

void tst_cv_init::softCheckGated()
{
    CvLogCapture log;
    const int saved = cv_log_levels[CV_LOG_GENERAL];
    cv_log_set_level(CV_LOG_GENERAL, CV_LOG_ERROR);
    badness();
    cv_log_set_level(CV_LOG_GENERAL, saved);
    QVERIFY(log.lines.isEmpty());
}

void tst_cv_init::initFlags_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("expectedGeneral");
    QTest::addColumn<int>("expectedLocks");
    QTest::newRow("flags 0 keep the levels") << 0 << 6 << 6;
    QTest::newRow("flags 4 set every level to Error") << 4 << 3 << 3;
}

void tst_cv_init::initFlags()
{
    QFETCH(int, flags);
    QFETCH(int, expectedGeneral);
    QFETCH(int, expectedLocks);
    const CvChildResult r = cvRunInChild([flags, expectedGeneral, expectedLocks] {
        cv_log_set_all_levels(CV_LOG_INFO);
        if (!cv_init(flags))
            _exit(10);
        for (int i = 0; i < CV_LOG_FACILITY_COUNT; ++i) {
            const int want = i == CV_LOG_LOCKS ? expectedLocks : expectedGeneral;
            if (cv_log_levels[i] != want)
                _exit(11);
        }
        _exit(cv_init_flags() == flags ? 0 : 12);
    });
    QCOMPARE(r.exitCode, 0);
}

void tst_cv_init::initWithoutAccounting()
{
    const CvChildResult r = cvRunInChild([] {
        if (!cv_init(CV_INIT_NO_MALLOC_USAGE))
            _exit(10);
        void *p = cv_malloc("tst-no-accounting", 8);
        // The usage id in the block header is 0 and no name is known.
        const u16 id = reinterpret_cast<const u16 *>(p)[-8];
        const bool known = cv_malloc_usage_of("tst-no-accounting", nullptr, nullptr);
        cv_free(p);
        _exit(id == 0 && !known ? 0 : 11);
    });
    QCOMPARE(r.exitCode, 0);
}

void tst_cv_init::clock()
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    u64 now = 0;
    cv_time_ms(&now);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QVERIFY((qint64)now >= before && (qint64)now <= after);
    cv_time_ms(nullptr);
}

QTEST_APPLESS_MAIN(tst_cv_init)
#include "tst_cv_init.moc"
