// One data source on its own, for the unit tests of the data sources of every fetcher build:
// a command channel that keeps the commands the source sends (decoded by the test server's
// codec of the build's protocol), replies encoded by that codec and handed to the source as the
// session does, the cvipc stream, and the run database read back from SQLite. The test program
// links the build's profile library; this file is compiled into it.
#ifndef CVTEST_SOURCEHARNESS_H
#define CVTEST_SOURCEHARNESS_H

#include "commandchannel.h"
#include "fetcherprofile.h"
#include "fieldmapper.h"
#include "ipcserializer.h"
#include "statisticssource.h"
#include "tasktracker.h"

#include "databaseaccess.h"
#include "statsmodel.h"

#include "protocol/statisticscodec.h"

#include <QMap>
#include <QTemporaryDir>
#include <QVariantList>
#include <QXmlStreamAttributes>

#include <memory>

// A statistics command the source queued, as the server reads it.
struct Sent
{
    cvdb_api_msg_cid_t cid = 0;
    quint32 code = 0;
    TestModel::Query query;
    QByteArray problem;
};

// Stands in for the session: commands go into a handle of its own, and the test answers
// them by calling the registered handler the way the session does.
class FakeChannel : public CVDataFetcher::CommandChannel
{
public:
    explicit FakeChannel(const CVTestServer::StatisticsCodec &codec);
    ~FakeChannel() override;

    cvdb_api_handle_t *handle() const override { return broken ? nullptr : own; }
    cvdb_api_session_t sessionId() const override;
    void registerCommand(cvdb_api_msg_cid_t cid, QObject *, const char *handlerSlot,
                         const CVMessage &, const QString &statusText) override;
    int commandByteCount(cvdb_api_msg_cid_t cid) const override { return bytes.value(cid); }

    // The commands queued since the last call, in order.
    QList<Sent> take();

    const CVTestServer::StatisticsCodec &codec;
    cvdb_api_handle_t *own;
    bool broken = false;
    QMap<cvdb_api_msg_cid_t, QByteArray> handlers;
    QMap<cvdb_api_msg_cid_t, QString> statusTexts;
    QMap<cvdb_api_msg_cid_t, int> bytes;
};

// One message of the cvipc stream.
struct Message
{
    QString name;
    QXmlStreamAttributes attributes;

    QString id() const { return attributes.value("id").toString(); }
    QString text() const;
};

class SourceHarness
{
public:
    SourceHarness(const CVDataFetcher::FetcherProfile &profile,
                  const CVTestServer::StatisticsCodec &codec);
    virtual ~SourceHarness();

protected:
    // A new stream, field mapper fed with the model's definitions, and run database.
    bool startRun();
    void endRun();
    // The value types the field mapper knows from now on, in place of the model's.
    void announceValueTypes(const QVector<TestModel::ValueType> &types);
    // The source of a <source> element, on a new fake channel; null for text that is no XML.
    CVDataFetcher::StatisticsSource *makeSource(const QString &definition);
    // Hands each body to the command's handler as a data reply, then the ok reply.
    void answer(cvdb_api_msg_cid_t cid, const QList<QByteArray> &bodies, bool ok = true);
    // Answers the first command the source sent since the last take with bodies; then the rows
    // of sql (one row "no command sent" when it sent none).
    QList<QVariantList> answerFirst(const QList<QByteArray> &bodies, const QString &sql);
    // A source of type (subitemcount or subitemcountlist) on /Sales?Group/ answered by the codec
    // with the counts 4, 5 and 6 for the mask bits 0, lastCounted and lastCounted + 1, the value
    // types of the last two announced as Tier and Zone: the rows of "Host, Tier" of its table,
    // and whether the table has a Zone column.
    QList<QVariantList> countsBeyondLastBit(const QString &type, int lastCounted,
                                            bool *zoneColumn);
    QList<QVariantList> rows(const QString &sql);
    QStringList columns(const QString &table);
    // The messages so far.
    QList<Message> stream();
    QString lastText(int task);

    const CVTestServer::StatisticsCodec &codec;
    QTemporaryDir dir;
    QByteArray streamBytes;
    std::unique_ptr<CV::IPCSerializer> serializer;
    std::unique_ptr<CVDataFetcher::TaskTracker> tasks;
    std::unique_ptr<CVDataFetcher::FieldMapper> fields;
    std::unique_ptr<CV::DatabaseAccess> database;
    std::unique_ptr<CVDataFetcher::StatisticsSource> source;
    // Owned by the source.
    FakeChannel *channel = nullptr;

private:
    typedef void (CVDataFetcher::FieldMapper::*FieldHandler)(cvdb_api_msg_t *, CVMessage &);

    void fillFields();
    // Hands one field-definition reply and its ok reply to the mapper.
    void feedFields(FieldHandler handler, const QByteArray &body);

    CVDataFetcher::FetcherProfile profile;
    int run = 0;
};

#endif
