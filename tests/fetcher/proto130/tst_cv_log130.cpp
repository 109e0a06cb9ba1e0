// The 13.0 log unit: 44 facilities and 8 levels.
#include "cv_log.h"

#include <QtTest>

#include <string.h>

class tst_cv_log130 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void startingLevels();
    void setLevel_data();
    void setLevel();
    void setAllLevels();
    void facilityNames();

private:
    // The levels as the program starts them, copied once so init can put them back before each
    // test.
    int m_saved[CV_LOG_FACILITY_COUNT];
};

void tst_cv_log130::initTestCase()
{
    memcpy(m_saved, cv_log_levels, sizeof m_saved);
}

void tst_cv_log130::init()
{
    // setLevel and setAllLevels change the global array, so restoring it here keeps the order of
    // tests and rows from mattering.
    memcpy(cv_log_levels, m_saved, sizeof m_saved);
}

void tst_cv_log130::startingLevels()
{
    for (int f = 0; f < 44; ++f)
        QCOMPARE(cv_log_levels[f], f == 37 || f == 39 ? 4 : 6);
}

void tst_cv_log130::setLevel_data()
{
    QTest::addColumn<uint>("facility");
    QTest::addColumn<uint>("level");
    QTest::addColumn<bool>("taken");
    QTest::newRow("facility 43, level 7") << 43u << 7u << true;
    // Facility 44 and level 8 each lie one past the valid range, and such a call leaves the stored
    // level as it was.
    QTest::newRow("facility 44, level 3") << 44u << 3u << false;
    QTest::newRow("facility 14, level 8") << 14u << 8u << false;
}

void tst_cv_log130::setLevel()
{
    QFETCH(uint, facility);
    QFETCH(uint, level);
    QFETCH(bool, taken);
    const int before = cv_log_levels[facility];
    cv_log_set_level(facility, level);
    QCOMPARE(cv_log_levels[facility], taken ? int(level) : before);
}

void tst_cv_log130::setAllLevels()
{
    // Level 8 is refused with false. Level 2 then sets all 44 facilities and must leave the slot
    // after them alone.
    QVERIFY(!cv_log_set_all_levels(8));
    QVERIFY(cv_log_set_all_levels(2));
    for (int f = 0; f < 44; ++f)
        QCOMPARE(cv_log_levels[f], 2);
    QCOMPARE(cv_log_levels[44], m_saved[44]);
}

void tst_cv_log130::facilityNames()
{
    QCOMPARE(cv_log_facility_name(14), "General");
    QCOMPARE(cv_log_facility_name(43), "Upgrade");
    // Facility 44 gets the fallback name "Unknown" rather than a failure.
    QCOMPARE(cv_log_facility_name(44), "Unknown");
}

QTEST_APPLESS_MAIN(tst_cv_log130)
#include "tst_cv_log130.moc"
