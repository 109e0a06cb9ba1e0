// The field mapper of the 14.x and 13.x builds (here the 14.1 build's), filled from the test
// server's field lists: it has no NAT field-list slot, and it lists no graph fields.
#include "fetcherprofile14.h"
#include "sourceharness.h"

#include "protocol/statisticscodec14.h"

#include "cvdb_api_version.h"

#include "cv_init.h"

#include <QtTest>

namespace {

const CVTestServer::StatisticsCodec14 codec14;

} // namespace

class tst_FieldMapper141 : public QObject, public SourceHarness
{
    Q_OBJECT

public:
    tst_FieldMapper141();

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void slotsOfTheMapper();
    void graphFieldIdsIsEmpty_data();
    void graphFieldIdsIsEmpty();
};

tst_FieldMapper141::tst_FieldMapper141()
    : SourceHarness(CVDataFetcher::fetcherProfile14(CVDB_API_PROTOCOL_VERSION_14_1), codec14)
{
}

void tst_FieldMapper141::initTestCase()
{
    QVERIFY(cv_init(0));
}

void tst_FieldMapper141::init()
{
    QVERIFY(startRun());
}

void tst_FieldMapper141::cleanup()
{
    endRun();
}

void tst_FieldMapper141::slotsOfTheMapper()
{
    const QMetaObject &meta = CVDataFetcher::FieldMapper::staticMetaObject;
    QStringList names;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        if (meta.method(i).methodType() == QMetaMethod::Slot)
            names << QString::fromLatin1(meta.method(i).methodSignature());
    }
    QCOMPARE(names, (QStringList { "fetchListValueTypes(CVDB::Session*)",
                                   "handleStatListValueTypes(cvdb_api_msg_t*,CVMessage&)",
                                   "handleStatListFields(cvdb_api_msg_t*,CVMessage&)",
                                   "handleChannelStatFields(cvdb_api_msg_t*,CVMessage&)" }));
}

void tst_FieldMapper141::graphFieldIdsIsEmpty_data()
{
    QTest::addColumn<uint>("objectType");
    QTest::newRow("statistics family (532)") << 532u;
    QTest::newRow("channel family (533)") << 533u;
    QTest::newRow("1280, statistics family here") << 1280u;
}

void tst_FieldMapper141::graphFieldIdsIsEmpty()
{
    QFETCH(uint, objectType);
    QVERIFY(fields->maxGraphs(objectType) > 0);
    QCOMPARE(fields->graphFieldIds(objectType), QList<uint>());
}

QTEST_GUILESS_MAIN(tst_FieldMapper141)
#include "tst_fieldmapper141.moc"
