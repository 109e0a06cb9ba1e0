// The 14.0 log unit: the first 51 facilities of the base library with their names and starting
// levels, the 9 levels, and the cache set-up line that goes to the system log only.
#include "cvtest_child.h"

#include "cv_cache.h"
#include "cv_init.h"
#include "cv_log140.h"

#include <QtTest>

#include <string.h>

class tst_cv_log140 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void startingLevels();
    void facilityNames_data();
    void facilityNames();
    void setLevel_data();
    void setLevel();
    void setAllLevels_data();
    void setAllLevels();
    void cacheSetUpGoesToTheSystemLogOnly();

private:
    int m_saved[CV_LOG_FACILITY_COUNT];
};

void tst_cv_log140::initTestCase()
{
    memcpy(m_saved, cv_log_levels, sizeof m_saved);
}

void tst_cv_log140::init()
{
    memcpy(cv_log_levels, m_saved, sizeof m_saved);
}

void tst_cv_log140::cleanupTestCase()
{
    memcpy(cv_log_levels, m_saved, sizeof m_saved);
}

void tst_cv_log140::startingLevels()
{
    for (int i = 0; i < CV_LOG_FACILITY_COUNT_140; ++i) {
        int want = 6;
        if (i == 37 || i == 39 || i == 47 || i == 48)
            want = 4;
        else if (i == 50)
            want = 7;
        QCOMPARE(m_saved[i], want);
    }
}

void tst_cv_log140::facilityNames_data()
{
    QTest::addColumn<int>("facility");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "Core";
    QTest::newRow("Memory") << int(CV_LOG_MEMORY) << "Memory";
    QTest::newRow("General") << int(CV_LOG_GENERAL) << "General";
    QTest::newRow("Locks") << int(CV_LOG_LOCKS) << "Locks";
    QTest::newRow("50, the last") << 50 << "Trace";
    QTest::newRow("51") << 51 << "Unknown";
    QTest::newRow("52") << 52 << "Unknown";
}

void tst_cv_log140::facilityNames()
{
    QFETCH(int, facility);
    QFETCH(QString, name);
    QCOMPARE(QString::fromLatin1(cv_log_facility_name(facility)), name);
}

void tst_cv_log140::setLevel_data()
{
    QTest::addColumn<uint>("facility");
    QTest::addColumn<uint>("level");
    QTest::addColumn<bool>("taken");
    QTest::newRow("facility 50, level 8") << 50u << 8u << true;
    QTest::newRow("facility 0, level 0") << 0u << 0u << true;
    QTest::newRow("facility 51, level 3") << 51u << 3u << false;
    QTest::newRow("facility 52, level 3") << 52u << 3u << false;
    QTest::newRow("facility 0, level 9") << 0u << 9u << false;
}

void tst_cv_log140::setLevel()
{
    QFETCH(uint, facility);
    QFETCH(uint, level);
    QFETCH(bool, taken);
    QCOMPARE(cv_log_set_level(facility, level), level);
    for (uint f = 0; f < CV_LOG_FACILITY_COUNT; ++f)
        QCOMPARE(cv_log_levels[f], taken && f == facility ? int(level) : m_saved[f]);
}

void tst_cv_log140::setAllLevels_data()
{
    QTest::addColumn<uint>("level");
    QTest::addColumn<bool>("result");
    QTest::newRow("level 0") << 0u << true;
    QTest::newRow("level 8") << 8u << true;
    QTest::newRow("level 9") << 9u << false;
}

void tst_cv_log140::setAllLevels()
{
    QFETCH(uint, level);
    QFETCH(bool, result);
    QCOMPARE(cv_log_set_all_levels(level), result);
    for (uint f = 0; f < CV_LOG_FACILITY_COUNT; ++f) {
        const bool set = result && f < CV_LOG_FACILITY_COUNT_140;
        QCOMPARE(cv_log_levels[f], set ? int(level) : m_saved[f]);
    }
}

void tst_cv_log140::cacheSetUpGoesToTheSystemLogOnly()
{
    const auto setUp = [] {
        static cv_cache_t cache = {};
        cv_cache_init(&cache, "List Cache", 0, 20, "cv_list_t");
    };
    {
        CvLogCapture log;
        setUp();
        QCOMPARE(log.lines, QStringList{"[General:Info] Cache List Cache init, data: (nil), "
                                        "begin: (nil), end: (nil), size: 0, item_size: 20"});
    }
    const CvChildResult r = cvRunInChild(setUp);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QByteArray());
}

QTEST_APPLESS_MAIN(tst_cv_log140)
#include "tst_cv_log140.moc"
