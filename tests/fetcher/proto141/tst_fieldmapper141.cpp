// The field mapper of the 14.x and 13.x builds (here the 14.1 build's), filled from the test
// server's field lists: it has no NAT field-list slot, and it lists no graph fields.
#include "fetcherprofile14.h"
#include "sourceharness.h"

#include "protocol/statisticscodec14.h"

#include "cvdb_api_version.h"

#include "cv_init.h"
#include "cv_msg.h"

#include "cvmessage.h"

#include <QtTest>

namespace {

const CVTestServer::StatisticsCodec14 codec14;

// A field list of one total field, as the server sends it.
QByteArray oneField(quint32 id, const QByteArray &name)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out << quint8(1) << quint8(0) << id << quint8(1) << quint8(0) << quint32(name.size() + 1);
    return body + name + '\0';
}

cvdb_api_msg_t *fieldsReply(quint32 type, const QByteArray &body)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << quint32(1001) << quint32(5);
    payload += body;
    cv_msg_t *msg = cv_msg_new(type);
    cv_msg_put_bytes(msg, payload.constData(), unsigned(payload.size()));
    return cvdb_api_msg_new(msg, nullptr, nullptr);
}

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
    void severalDataReplies_data();
    void severalDataReplies();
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

void tst_FieldMapper141::severalDataReplies_data()
{
    QTest::addColumn<quint16>("version");
    QTest::addColumn<QString>("applied");

    QTest::newRow("14.1: the last") << quint16(CVDB_API_PROTOCOL_VERSION_14_1) << "Third";
    QTest::newRow("14.0: the last") << quint16(CVDB_API_PROTOCOL_VERSION_14_0) << "Third";
    QTest::newRow("13.1: the first") << quint16(CVDB_API_PROTOCOL_VERSION_13_1) << "First";
    QTest::newRow("13.0: the first") << quint16(CVDB_API_PROTOCOL_VERSION_13_0) << "First";
}

void tst_FieldMapper141::severalDataReplies()
{
    QFETCH(quint16, version);
    QFETCH(QString, applied);

    // The field requests of the build of that version, over the 14.x readers (the field-list
    // records are the same in every version).
    const CVDataFetcher::FetcherProfile profile = CVDataFetcher::fetcherProfile14(version);
    CVDataFetcher::FieldMapper mapper(profile.fieldRequests);
    CVMessage context(0);
    const QList<QByteArray> bodies = { oneField(1, "First"), oneField(2, "Second"),
                                       oneField(4, "Third") };
    for (const QByteArray &body : bodies) {
        cvdb_api_msg_t *data = fieldsReply(CVDB_MSG_REPLY_DATA, body);
        mapper.handleStatListFields(data, context);
        cvdb_api_msg_destroy(data);
    }
    cvdb_api_msg_t *ok = fieldsReply(CVDB_MSG_REPLY_OK, QByteArray());
    mapper.handleStatListFields(ok, context);
    cvdb_api_msg_destroy(ok);

    const uint id = applied == QLatin1String("First") ? 1 : 4;
    QCOMPARE(mapper.fieldIds(100), QList<uint> { id });
    QCOMPARE(mapper.totalFieldName(100, id), applied);
}

QTEST_GUILESS_MAIN(tst_FieldMapper141)
#include "tst_fieldmapper141.moc"
