// The 13.1 log unit: 49 facilities, 8 levels, and the level test by facility number.
#include "cvtest_child.h"

#include "cv_init.h"
#include "cv_log131.h"

#include <QtTest>

#include <string.h>

// The log levels are a global table, and cv_log_set_level and cv_log_set_all_levels change it in
// place. The table is therefore copied once into m_saved, restored by init before every test, and
// restored again after the last one. This lets each data row start from the default levels. The
// level-enabled expectations rely on those restored defaults. initFlagSetsErrorLevel reinitialises
// logging with the error flag and calls cv_exit itself.
class tst_cv_log131 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void setLevel_data();
    void setLevel();
    void setAllLevels_data();
    void setAllLevels();
    void levelEnabled_data();
    void levelEnabled();
    void debugLineHasItsOwnPriority();
    void initFlagSetsErrorLevel();

private:
    int m_saved[CV_LOG_FACILITY_COUNT];
};

void tst_cv_log131::initTestCase()
{
    memcpy(m_saved, cv_log_levels, sizeof m_saved);
}

void tst_cv_log131::init()
{
    memcpy(cv_log_levels, m_saved, sizeof m_saved);
}

void tst_cv_log131::cleanupTestCase()
{
    memcpy(cv_log_levels, m_saved, sizeof m_saved);
}

void tst_cv_log131::setLevel_data()
{
    QTest::addColumn<uint>("facility");
    QTest::addColumn<uint>("level");
    QTest::addColumn<bool>("taken");
    QTest::newRow("facility 48, level 7") << 48u << 7u << true;
    QTest::newRow("facility 0, level 0") << 0u << 0u << true;
    QTest::newRow("facility 49, level 3") << 49u << 3u << false;
    QTest::newRow("facility 0, level 8") << 0u << 8u << false;
}

void tst_cv_log131::setLevel()
{
    QFETCH(uint, facility);
    QFETCH(uint, level);
    QFETCH(bool, taken);
    // The old level is read only for a facility inside the table; facility 49 has no entry to
    // compare.
    const int before = facility < CV_LOG_FACILITY_COUNT ? cv_log_levels[facility] : 0;
    cv_log_set_level(facility, level);
    if (facility < CV_LOG_FACILITY_COUNT)
        QCOMPARE(cv_log_levels[facility], taken ? (int)level : before);
    // The expected answer is enabled when the new level was accepted, or when an in-range
    // facility's old level was already at least the requested one.
    QCOMPARE(cv_log_level_enabled(facility, level),
             taken || (facility < 49 && before >= (int)level));
}

void tst_cv_log131::setAllLevels_data()
{
    QTest::addColumn<uint>("level");
    QTest::addColumn<bool>("result");
    QTest::newRow("level 0") << 0u << true;
    QTest::newRow("level 7") << 7u << true;
    QTest::newRow("level 8") << 8u << false;
}

void tst_cv_log131::setAllLevels()
{
    QFETCH(uint, level);
    QFETCH(bool, result);
    QCOMPARE(cv_log_set_all_levels(level), result);
    // Level 8 is refused, and then every facility is expected to keep its saved level.
    for (uint f = 0; f < CV_LOG_FACILITY_COUNT_131; ++f)
        QCOMPARE(cv_log_levels[f], result ? (int)level : m_saved[f]);
}

void tst_cv_log131::levelEnabled_data()
{
    QTest::addColumn<uint>("facility");
    QTest::addColumn<uint>("level");
    QTest::addColumn<bool>("enabled");
    // Facility 14 is General. With the defaults restored, Info (6) is enabled and Debug (7) is
    // not.
    QTest::newRow("General at Info") << 14u << 6u << true;
    QTest::newRow("General at Debug") << 14u << 7u << false;
    QTest::newRow("facility 47 at Info") << 47u << 6u << false;
    QTest::newRow("facility 47 at Warning") << 47u << 4u << true;
    QTest::newRow("facility 48 at Warning") << 48u << 4u << true;
    // Facilities 49 and 52 are outside the table and report disabled even at level 0.
    QTest::newRow("facility 49 at Emergency") << 49u << 0u << false;
    QTest::newRow("facility 52 at Emergency") << 52u << 0u << false;
}

void tst_cv_log131::levelEnabled()
{
    QFETCH(uint, facility);
    QFETCH(uint, level);
    QFETCH(bool, enabled);
    QCOMPARE(cv_log_level_enabled(facility, level), enabled);
}

void tst_cv_log131::debugLineHasItsOwnPriority()
{
    CvLogCapture log;
    cv_log(CV_LOG_GENERAL, CV_LOG_DEBUG, "seven");
    QCOMPARE(log.lines, QStringList{"[General:Debug] seven"});
    // The syslog-style priority 7 is captured separately from the text of the line.
    QCOMPARE(log.priorities, QList<int>{7});
}

void tst_cv_log131::initFlagSetsErrorLevel()
{
    // The error flag sets facilities 0 and 48 to level 3, so level 3 is enabled and level 4 is
    // not.
    QVERIFY(cv_init(CV_INIT_LOG_ERRORS));
    QCOMPARE(cv_log_levels[0], 3);
    QCOMPARE(cv_log_levels[48], 3);
    QVERIFY(cv_log_level_enabled(48, 3));
    QVERIFY(!cv_log_level_enabled(48, 4));
    cv_exit();
}

QTEST_APPLESS_MAIN(tst_cv_log131)
#include "tst_cv_log131.moc"
