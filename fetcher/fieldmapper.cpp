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

template <typename Result>
Result *takeWord(CVMessage &context)
{
    return reinterpret_cast<Result *>(context.readWord());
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
    switch (cvdb_api_msg_type(reply)) {
    case CVDB_API_MSG_TYPE_DATA:
        if (cv_list_t *types = requests->readValueTypes(reply)) {
            if (context.appendWord(reinterpret_cast<quintptr>(types)))
                heldValueTypes.insert(types);
            else
                cv_list_free_full(types);
        }
        return;
    case CVDB_API_MSG_TYPE_OK:
        break;
    default:
        return;
    }
    valueTypesReceived = true;
    // Only the first reply's list counts; later ones are read but not applied.
    bool first = true;
    while (cv_list_t *types = takeWord<cv_list_t>(context)) {
        if (first)
            fillValueTypes(types);
        first = false;
        heldValueTypes.remove(types);
        cv_list_free_full(types);
    }
    checkCompleted();
}

void FieldMapper::handleStatListFields(cvdb_api_msg_t *reply, CVMessage &context)
{
    handleFields(reply, context, statistics, statisticsFieldsReceived,
                 requests->readStatisticsFields, false);
}

void FieldMapper::handleChannelStatFields(cvdb_api_msg_t *reply, CVMessage &context)
{
    handleFields(reply, context, channels, channelFieldsReceived, requests->readChannelFields,
                 false);
}

void FieldMapper::handleNatStatsFields(cvdb_api_msg_t *reply, CVMessage &context)
{
    handleFields(reply, context, nat, natFieldsReceived, requests->readNatFields, true);
}

void FieldMapper::handleFields(cvdb_api_msg_t *reply, CVMessage &context, Family &target,
                               bool &received,
                               cvdb_api_statistics_fields_t *(*read)(cvdb_api_msg_t *),
                               bool natFamily)
{
    switch (cvdb_api_msg_type(reply)) {
    case CVDB_API_MSG_TYPE_DATA:
        if (cvdb_api_statistics_fields_t *result = read(reply)) {
            if (context.appendWord(reinterpret_cast<quintptr>(result)))
                heldFields.insert(result);
            else
                requests->freeFields(result);
        }
        return;
    case CVDB_API_MSG_TYPE_OK:
        break;
    default:
        return;
    }
    received = true;
    bool first = true;
    while (auto *result = takeWord<cvdb_api_statistics_fields_t>(context)) {
        if (first)
            fillFamily(target, result, natFamily);
        first = false;
        heldFields.remove(result);
        requests->freeFields(result);
    }
    checkCompleted();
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
