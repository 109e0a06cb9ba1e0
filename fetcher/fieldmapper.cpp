#include "fieldmapper.h"

#include "cvdbsession.h"
#include "cvmessage.h"
#include "fetcherprofile.h"
#include "ipcserializer.h"

#include "cv_list.h"

#include <QRegExp>
#include <QXmlStreamWriter>

namespace CVDataFetcher {

namespace {

const char statisticsObjectName[] = "StatisticsObject";

enum class ReplyStep { Data, End, Unreadable };

// Keeps what each data reply of a command reads in the command's context until its ok reply,
// which applies the first result (or the last, applyLast) and releases them all. A data reply
// that cannot be read whole is Unreadable: its result is released at once. held lists the
// results still in a context, for the mapper to release when a command never ends.
template <typename Result, typename Apply>
ReplyStep collectReplies(cvdb_api_msg_t *reply, CVMessage &context, QSet<Result *> &held,
                         Result *(*read)(cvdb_api_msg_t *), void (*release)(Result *),
                         bool applyLast, Apply apply)
{
    switch (cvdb_api_msg_type(reply)) {
    case CVDB_API_MSG_TYPE_DATA:
        if (Result *result = read(reply)) {
            if (!cvdb_api_msg_has_fault(reply)
                && context.appendWord(reinterpret_cast<quintptr>(result)))
                held.insert(result);
            else
                release(result);
        }
        return cvdb_api_msg_has_fault(reply) ? ReplyStep::Unreadable : ReplyStep::Data;
    case CVDB_API_MSG_TYPE_OK:
        break;
    default:
        return ReplyStep::Data;
    }
    QList<Result *> results;
    while (auto *result = reinterpret_cast<Result *>(context.readWord()))
        results.append(result);
    if (!results.isEmpty())
        apply(applyLast ? results.last() : results.first());
    for (Result *result : qAsConst(results)) {
        held.remove(result);
        release(result);
    }
    return ReplyStep::End;
}

} // namespace

FieldMapper::FieldMapper(const FieldRequests *requests, QObject *parent)
    : QObject(parent), requests(requests)
{
}

FieldMapper::~FieldMapper()
{
    for (cv_list_t *types : qAsConst(heldValueTypes))
        cv_list_free_full(types);
    for (cvdb_api_statistics_fields_t *fields : qAsConst(heldFields))
        requests->freeFields(fields);
}

QString FieldMapper::columnName(const QString &name)
{
    static const QRegExp unsafe(QStringLiteral("[\\ \\-\\(\\)]"));
    QString column = name;
    return column.replace(unsafe, QStringLiteral("_"));
}

uint FieldMapper::valueTypeId(const QString &name) const
{
    return valueTypeIds.value(name);
}

QString FieldMapper::valueTypeName(uint id) const
{
    return valueTypeNames.value(id);
}

QString FieldMapper::valueTypeColumn(uint id) const
{
    return valueTypeColumns.value(id);
}

const FieldMapper::Family &FieldMapper::family(uint objectType) const
{
    if (objectType == ChannelObjectType || objectType == ChannelGroupObjectType)
        return channels;
    if (requests->requestNatFields && objectType >= FirstNatObjectType
        && objectType <= LastNatObjectType)
        return nat;
    return statistics;
}

uint FieldMapper::fieldId(uint objectType, const QString &name) const
{
    return family(objectType).ids.value(name);
}

QList<uint> FieldMapper::fieldIds(uint objectType) const
{
    return family(objectType).idList;
}

QString FieldMapper::totalFieldName(uint objectType, uint id) const
{
    return family(objectType).totalNames.value(id);
}

QString FieldMapper::graphFieldName(uint objectType, uint id) const
{
    return family(objectType).graphNames.value(id);
}

QString FieldMapper::totalColumnName(uint objectType, uint id) const
{
    return family(objectType).totalColumns.value(id);
}

QString FieldMapper::graphColumnName(uint objectType, uint id) const
{
    return family(objectType).graphColumns.value(id);
}

int FieldMapper::maxTotals(uint objectType) const
{
    return family(objectType).maxTotals;
}

int FieldMapper::maxGraphs(uint objectType) const
{
    return family(objectType).maxGraphs;
}

QStringList FieldMapper::totalFieldNames(uint mask, uint objectType, bool columns) const
{
    const Family &source = family(objectType);
    const QMap<uint, QString> &names = columns ? source.totalColumns : source.totalNames;
    QStringList result;
    const int count = qMin(source.maxTotals, source.idList.size());
    for (int i = 0; i < count; ++i) {
        const uint id = source.idList.at(i);
        if (id & mask)
            result.append(names.value(id));
    }
    return result;
}

QList<uint> FieldMapper::graphFieldIds(uint objectType) const
{
    Q_UNUSED(objectType);
    return QList<uint>();
}

void FieldMapper::fetchListValueTypes(CVDB::Session *session)
{
    channelFieldsReceived = false;
    statisticsFieldsReceived = false;
    valueTypesReceived = false;
    natFieldsReceived = false;

    cvdb_api_handle_t *handle = session->handle();
    const cvdb_api_session_t id = session->sessionId();
    const CVMessage context(0);
    session->registerCommand(requests->requestChannelFields(handle, id), this,
                             SLOT(handleChannelStatFields(cvdb_api_msg_t *, CVMessage &)),
                             context, tr("Getting channel statistics field list"));
    if (requests->requestNatFields) {
        session->registerCommand(requests->requestNatFields(handle, id), this,
                                 SLOT(handleNatStatsFields(cvdb_api_msg_t *, CVMessage &)),
                                 context, tr("Getting NAT statistics field list"));
    } else {
        natFieldsReceived = true;
    }
    session->registerCommand(requests->requestValueTypes(handle, id), this,
                             SLOT(handleStatListValueTypes(cvdb_api_msg_t *, CVMessage &)),
                             context, tr("Getting statistics value types"));
    session->registerCommand(requests->requestStatisticsFields(handle, id), this,
                             SLOT(handleStatListFields(cvdb_api_msg_t *, CVMessage &)),
                             context, tr("Getting statistics field list"));
}

void FieldMapper::handleStatListValueTypes(cvdb_api_msg_t *reply, CVMessage &context)
{
    const ReplyStep step = collectReplies(reply, context, heldValueTypes,
                                          requests->readValueTypes, cv_list_free_full,
                                          requests->applyLastReply,
                                          [this](cv_list_t *types) { fillValueTypes(types); });
    if (step == ReplyStep::Unreadable)
        reportUnreadable(reply, tr("statistics value types"));
    if (step == ReplyStep::End) {
        valueTypesReceived = true;
        checkCompleted();
    }
}

void FieldMapper::handleStatListFields(cvdb_api_msg_t *reply, CVMessage &context)
{
    handleFields(reply, context, statistics, statisticsFieldsReceived,
                 requests->readStatisticsFields, false, tr("statistics field list"));
}

void FieldMapper::handleChannelStatFields(cvdb_api_msg_t *reply, CVMessage &context)
{
    handleFields(reply, context, channels, channelFieldsReceived, requests->readChannelFields,
                 false, tr("channel statistics field list"));
}

#if CV_FETCHER_NAT_FIELDS
void FieldMapper::handleNatStatsFields(cvdb_api_msg_t *reply, CVMessage &context)
{
    handleFields(reply, context, nat, natFieldsReceived, requests->readNatFields, true,
                 tr("NAT statistics field list"));
}
#endif

void FieldMapper::handleFields(cvdb_api_msg_t *reply, CVMessage &context, Family &target,
                               bool &received,
                               cvdb_api_statistics_fields_t *(*read)(cvdb_api_msg_t *),
                               bool natFamily, const QString &what)
{
    auto apply = [this, &target, natFamily](const cvdb_api_statistics_fields_t *result) {
        fillFamily(target, result, natFamily);
    };
    const ReplyStep step = collectReplies(reply, context, heldFields, read, requests->freeFields,
                                          requests->applyLastReply, apply);
    if (step == ReplyStep::Unreadable)
        reportUnreadable(reply, what);
    if (step == ReplyStep::End) {
        received = true;
        checkCompleted();
    }
}

void FieldMapper::reportUnreadable(const cvdb_api_msg_t *reply, const QString &what)
{
    // Every table of the run takes its columns from these definitions.
    if (definitionsUnreadable)
        return;
    definitionsUnreadable = true;
    emit unreadable(tr("A reply to the request for the %1 cannot be read (%2 at %3:%4); "
                       "without the field definitions no source is fetched.")
                        .arg(what, QString::fromUtf8(reply->fault_function),
                             QString::fromUtf8(reply->fault_source))
                        .arg(reply->fault_line));
}

void FieldMapper::fillValueTypes(cv_list_t *types)
{
    valueTypeIds.clear();
    valueTypeNames.clear();
    valueTypeColumns.clear();
    const QString objectName = QLatin1String(statisticsObjectName);
    valueTypeIds.insert(objectName, 0);
    valueTypeNames.insert(0, objectName);
    valueTypeColumns.insert(0, columnName(objectName));
    for (const cv_list_t *node = types; node; node = node->next) {
        const auto *type = static_cast<const cvdb_api_statistics_valuetype_t *>(node->data);
        if (!type)
            continue;
        const QString name = QString::fromUtf8(type->name, int(qstrnlen(type->name,
                                                                         sizeof type->name)));
        valueTypeIds.insert(name, type->id);
        valueTypeNames.insert(type->id, name);
        valueTypeColumns.insert(type->id, columnName(name));
    }
}

void FieldMapper::fillFamily(Family &target, const cvdb_api_statistics_fields_t *result,
                             bool natFamily)
{
    target = Family();
    target.maxTotals = result->total_count;
    target.maxGraphs = result->graph_count;
    int index = 0;
    for (const cv_list_t *node = result->fields; node; node = node->next, ++index) {
        const auto *field = static_cast<const cvdb_api_statistics_fieldnode_t *>(node->data);
        if (!field)
            continue;
        const QString name = QString::fromUtf8(field->name, int(qstrnlen(field->name,
                                                                          sizeof field->name)));
        const QString column = columnName(name);
        target.ids.insert(name, field->id);
        if (natFamily || index < target.maxTotals) {
            target.totalNames.insert(field->id, name);
            target.totalColumns.insert(field->id, column);
        }
        if (natFamily || index >= target.maxTotals) {
            target.graphNames.insert(field->id, name);
            target.graphColumns.insert(field->id, column);
        }
        target.idList.append(field->id);
    }
}

void FieldMapper::checkCompleted()
{
    // Definitions that could not be read are never complete.
    if (definitionsUnreadable)
        return;
    if (channelFieldsReceived && statisticsFieldsReceived && valueTypesReceived
        && natFieldsReceived)
        emit completed();
}

void FieldMapper::dumpFamily(QXmlStreamWriter *writer, const QString &element,
                             const Family &source)
{
    auto writeFields = [writer](const QString &name, int max, const QMap<uint, QString> &map) {
        writer->writeStartElement(name);
        writer->writeAttribute(QStringLiteral("max"), QString::number(max));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            writer->writeStartElement(QStringLiteral("field"));
            writer->writeAttribute(QStringLiteral("id"), QString::number(it.key()));
            writer->writeAttribute(QStringLiteral("name"),
                                   CV::IPCSerializer::xmlText(it.value()));
            writer->writeEndElement();
        }
        writer->writeEndElement();
    };
    writer->writeStartElement(element);
    writeFields(QStringLiteral("totals"), source.maxTotals, source.totalNames);
    writeFields(QStringLiteral("graphs"), source.maxGraphs, source.graphNames);
    writer->writeEndElement();
}

void FieldMapper::dumpFields(QXmlStreamWriter *writer) const
{
    writer->writeStartElement(QStringLiteral("mappings"));
    writer->writeStartElement(QStringLiteral("valuetypes"));
    for (auto it = valueTypeNames.cbegin(); it != valueTypeNames.cend(); ++it) {
        writer->writeStartElement(QStringLiteral("valuetype"));
        writer->writeAttribute(QStringLiteral("id"), QString::number(it.key()));
        writer->writeAttribute(QStringLiteral("name"), CV::IPCSerializer::xmlText(it.value()));
        writer->writeEndElement();
    }
    writer->writeEndElement();
    dumpFamily(writer, QStringLiteral("fields"), statistics);
    dumpFamily(writer, QStringLiteral("channels"), channels);
    dumpFamily(writer, QStringLiteral("NAT"), nat);
    writer->writeEndElement();
}

QString FieldMapper::dumpFieldsToString(bool autoFormat) const
{
    QString text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(autoFormat);
    writer.setAutoFormattingIndent(4);
    writer.writeStartDocument();
    dumpFields(&writer);
    writer.writeEndDocument();
    return text;
}

} // namespace CVDataFetcher
