// Start and end of the 13.0 library: the flags only ask for the message pool.
#include "cvtest_child.h"

#include "cv_init.h"
#include "cv_malloc130.h"
#include "cv_msg.h"

#include <QtTest>

class tst_cv_init130 : public QObject
{
    Q_OBJECT

private slots:
    void messagePool_data();
    void messagePool();
    void flagsLeaveLogLevelsAlone();
};

void tst_cv_init130::messagePool_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("pool");
    QTest::newRow("flags 0") << 0 << false;
    QTest::newRow("flags 1") << 1 << true;
    QTest::newRow("flags 2") << 2 << true;
    QTest::newRow("flags 0x100") << 0x100 << false;
}

void tst_cv_init130::messagePool()
{
    QFETCH(int, flags);
    QFETCH(bool, pool);
    // Usage is read before cv_init, so the difference is only what cv_init allocates.
    u64 bytes = 0;
    cv_malloc_id_usage(CV_MALLOC_ID_MESSAGE, &bytes, nullptr, nullptr);
    QVERIFY(cv_init(flags));
    QCOMPARE(cv_msg_use_pool, pool);
    u64 bytesNow = 0;
    cv_malloc_id_usage(CV_MALLOC_ID_MESSAGE, &bytesNow, nullptr, nullptr);
    // With the pool on, the message id grows by one block of CV_MSG_POOL_SIZE messages plus the 9
    // bytes each allocation is counted with. With the pool off it grows by nothing.
    QCOMPARE(bytesNow - bytes, pool ? u64(sizeof(cv_msg_t) * CV_MSG_POOL_SIZE + 9) : u64(0));
    cv_exit();
    // cv_exit must switch the pool off again, so the next row starts from the same state.
    QVERIFY(!cv_msg_use_pool);
}

void tst_cv_init130::flagsLeaveLogLevelsAlone()
{
    // The level is read before cv_init, so any change made by CV_INIT_LOG_ERRORS would show.
    const int general = cv_log_levels[CV_LOG_GENERAL];
    QVERIFY(cv_init(CV_INIT_LOG_ERRORS));
    QCOMPARE(cv_log_levels[CV_LOG_GENERAL], general);
    cv_exit();
}

QTEST_APPLESS_MAIN(tst_cv_init130)
#include "tst_cv_init130.moc"
