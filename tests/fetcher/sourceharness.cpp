#include "sourceharness.h"

#include "wire/wirereader.h"

#include "cvdb_api_handle.h"
#include "cvmessage.h"

#include "cv_msg.h"

#include <QDataStream>
#include <QDomDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QXmlStreamReader>
#include <QtTest>

using CVDataFetcher::FieldMapper;
using CVDataFetcher::StatisticsSource;

namespace {

const cvdb_api_session_t harnessSession = 1001;

cvdb_api_msg_t *reply(quint32 type, cvdb_api_msg_cid_t cid, const QByteArray &body)
{
    cv_msg_t *msg = cv_msg_new(type);
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << quint32(harnessSession) << quint32(cid);
    payload += body;
    cv_msg_put_bytes(msg, payload.constData(), unsigned(payload.size()));
    return cvdb_api_msg_new(msg, nullptr, nullptr);
}

} // namespace

FakeChannel::FakeChannel(const CVTestServer::StatisticsCodec &codec)
    : codec(codec), own(cvdb_api_handle_new())
{
}

FakeChannel::~FakeChannel()
{
    cvdb_api_handle_destroy(own);
}

cvdb_api_session_t FakeChannel::sessionId() const
{
    return harnessSession;
}

void FakeChannel::registerCommand(cvdb_api_msg_cid_t cid, QObject *, const char *handlerSlot,
                                  const CVMessage &, const QString &statusText)
{
    QByteArray slot(handlerSlot);
    slot = slot.mid(1, slot.indexOf('(') - 1);
    handlers[cid] = slot;
    statusTexts[cid] = statusText;
}

QList<Sent> FakeChannel::take()
{
    QList<Sent> sent;
    while (cv_msg_t *msg = cv_msg_read_msg(own->output)) {
        const QByteArray payload(reinterpret_cast<const char *>(msg->data), msg->len);
        Sent command;
        command.code = msg->type;
        CVTestServer::WireReader reader(payload);
        reader.u32();
        command.cid = reader.u32();
        codec.decode(command.code, reader, &command.query, &command.problem);
        sent << command;
        cv_msg_destroy(msg);
    }
    return sent;
}

QString Message::text() const
{
    return attributes.hasAttribute("text") ? attributes.value("text").toString()
                                           : attributes.value("value").toString();
}

SourceHarness::SourceHarness(const CVDataFetcher::FetcherProfile &profile,
                             const CVTestServer::StatisticsCodec &codec)
    : codec(codec), profile(profile)
{
}

SourceHarness::~SourceHarness() = default;

bool SourceHarness::startRun()
{
    streamBytes.clear();
    serializer.reset(new CV::IPCSerializer(&streamBytes));
    tasks.reset(new CVDataFetcher::TaskTracker(serializer.get()));
    fields.reset(new FieldMapper(profile.fieldRequests));
    fillFields();
    database.reset(new CV::DatabaseAccess);
    database->setDriver(CV::DatabaseAccess::SQLite);
    database->open(dir.filePath(QStringLiteral("run%1.sqlite").arg(++run)), QString(), QString());
    return dir.isValid() && !database->hasError();
}

void SourceHarness::endRun()
{
    source.reset();
    database.reset();
    fields.reset();
    tasks.reset();
    serializer.reset();
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
}

void SourceHarness::feedFields(FieldHandler handler, const QByteArray &body)
{
    CVMessage context(0);
    cvdb_api_msg_t *data = reply(CVDB_MSG_REPLY_DATA, 1, body);
    (fields.get()->*handler)(data, context);
    cvdb_api_msg_destroy(data);
    cvdb_api_msg_t *ok = reply(CVDB_MSG_REPLY_OK, 1, QByteArray());
    (fields.get()->*handler)(ok, context);
    cvdb_api_msg_destroy(ok);
}

void SourceHarness::announceValueTypes(const QVector<TestModel::ValueType> &types)
{
    QByteArray records;
    for (const TestModel::ValueType &type : types)
        records += codec.valueTypeRecord(type);
    feedFields(&FieldMapper::handleStatListValueTypes, records);
}

// The field definitions of the model's server, through the mapper's own handlers; the NAT
// field list only where the build has it.
void SourceHarness::fillFields()
{
    announceValueTypes(TestModel::valueTypes());
    QList<QPair<FieldHandler, TestModel::Family>> families = {
        { &FieldMapper::handleStatListFields, TestModel::StatisticsFamily },
        { &FieldMapper::handleChannelStatFields, TestModel::ChannelFamily },
    };
#if CV_FETCHER_NAT_FIELDS
    if (profile.fieldRequests->requestNatFields)
        families.append({ &FieldMapper::handleNatStatsFields, TestModel::NatFamily });
#endif
    for (const auto &family : qAsConst(families)) {
        const TestModel::FieldList &list = TestModel::fields(family.second);
        QByteArray body = codec.fieldListHead(list.totals.size(), list.graphs.size());
        for (const TestModel::Field &field : list.totals + list.graphs)
            body += codec.fieldRecord(field);
        feedFields(family.first, body);
    }
}

StatisticsSource *SourceHarness::makeSource(const QString &definition)
{
    QDomDocument document;
    if (!document.setContent(definition))
        return nullptr;
    // The data fetcher registers the source's task before the source makes its subtasks.
    tasks->registerTask(document.documentElement().attribute(QStringLiteral("task")).toInt());
    auto fake = std::make_unique<FakeChannel>(codec);
    channel = fake.get();
    source.reset(new StatisticsSource(std::move(fake), fields.get(), database.get(), tasks.get(),
                                      serializer->xmlWriter()));
    source->setMissingTypes(profile.missingSourceTypes);
    source->parseDefinition(document.documentElement());
    return source.get();
}

void SourceHarness::answer(cvdb_api_msg_cid_t cid, const QList<QByteArray> &bodies, bool ok)
{
    const QByteArray handler = channel->handlers.value(cid);
    QVERIFY2(!handler.isEmpty(), "no handler for the command");
    const auto deliver = [&](cvdb_api_msg_t *message) {
        channel->bytes[cid] += cvdb_api_msg_payload(message)->len;
        CVMessage context(0);
        QVERIFY(QMetaObject::invokeMethod(source.get(), handler.constData(), Qt::DirectConnection,
                                          Q_ARG(cvdb_api_msg_t *, message),
                                          Q_ARG(CVMessage &, context)));
        cvdb_api_msg_destroy(message);
    };
    for (const QByteArray &body : bodies)
        deliver(reply(CVDB_MSG_REPLY_DATA, cid, body));
    if (ok)
        deliver(reply(CVDB_MSG_REPLY_OK, cid, QByteArray()));
}

QList<QVariantList> SourceHarness::answerFirst(const QList<QByteArray> &bodies,
                                               const QString &sql)
{
    const QList<Sent> sent = channel->take();
    if (sent.isEmpty())
        return { { QStringLiteral("no command sent") } };
    answer(sent.first().cid, bodies);
    return rows(sql);
}

QList<QVariantList> SourceHarness::countsBeyondLastBit(const QString &type, int lastCounted,
                                                       bool *zoneColumn)
{
    QVector<TestModel::ValueType> types = TestModel::valueTypes();
    types << TestModel::ValueType { quint16(0x201 + lastCounted), 1, "Tier", "" }
          << TestModel::ValueType { quint16(0x202 + lastCounted), 1, "Zone", "" };
    announceValueTypes(types);
    const TestModel::SubItemCounts counts { 1u | (3u << lastCounted), { 4, 5, 6 } };
    const QByteArray body = type == QLatin1String("subitemcount")
            ? codec.subItemCounts(counts)
            : codec.subItemNode({ "Web", 0x201, 1, counts });
    makeSource(QStringLiteral("<source id='counts' task='1' type='%1' "
                              "interval='day,2024-03-01' path='/Sales?Group/'/>").arg(type));
    const QList<QVariantList> stored =
        answerFirst({ body }, QStringLiteral("SELECT Host, Tier FROM counts"));
    *zoneColumn = columns(QStringLiteral("counts")).contains(QStringLiteral("Zone"));
    return stored;
}

QList<QVariantList> SourceHarness::rows(const QString &sql)
{
    QSqlDatabase reader = QSqlDatabase::database(QStringLiteral("reader"), false);
    if (!reader.isValid())
        reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
    reader.close();
    reader.setDatabaseName(dir.filePath(QStringLiteral("run%1.sqlite").arg(run)));
    reader.open();
    QList<QVariantList> result;
    QSqlQuery query(reader);
    if (!query.exec(sql)) {
        result << QVariantList { QStringLiteral("error: ") + query.lastError().text() };
        return result;
    }
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row << (query.isNull(i) ? QVariant() : query.value(i));
        result << row;
    }
    return result;
}

QStringList SourceHarness::columns(const QString &table)
{
    QStringList names;
    for (const QVariantList &row : rows(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        names << row.value(1).toString();
    return names;
}

QList<Message> SourceHarness::stream()
{
    // The comment closes the element the writer has still open.
    serializer->xmlWriter()->writeComment(QStringLiteral("read"));
    QList<Message> found;
    QXmlStreamReader reader(streamBytes + "</cvipc>");
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() != "cvipc")
            found << Message { reader.name().toString(), reader.attributes() };
    }
    return found;
}

QString SourceHarness::lastText(int task)
{
    QString text;
    for (const Message &message : stream()) {
        if (message.name == QLatin1String("text") && message.id() == QString::number(task))
            text = message.text();
    }
    if (qEnvironmentVariableIsSet("SHOW_STREAM"))
        qDebug().noquote() << streamBytes;
    return text;
}
