// The time-series tables of a data source: graphs, totals graphs (one list per day) and
// subscriber count graphs.
#include "statisticssource.h"
#include "statisticssource_p.h"

#include "databaseaccess.h"
#include "fieldmapper.h"
#include "tasktracker.h"

#include "cvdb_api_statreader.h"

#include <QtAlgorithms>

#include <cmath>

namespace CVDataFetcher {

namespace {

const int graphFixedColumns = 3;
const int totalsFixedColumns = 4;

// Bits of a record's field mask that announce its two optional values, not fields.
const quint32 layoutBits = CVDB_API_GRAPH_X1 | CVDB_API_GRAPH_X2;

bool isStoredValue(double value)
{
    return !std::isnan(value) && value >= 0;
}

// A NaN is no value: NULL, as SQLite would make of it anyway, also on other targets.
CV::SqlValue doubleCell(double value)
{
    return std::isnan(value) ? CV::SqlValue::null(QMetaType::Double)
                             : CV::SqlValue::fromReal(value);
}

} // namespace

void StatisticsSource::handleStatGraph(cvdb_api_msg_t *reply, CVMessage &)
{
    // The records of all data replies are written at once, at the end of the command.
    PendingCommand *command =
        graphReply(reply, tr("Fetching graph data"), cvdb_api_statreader_graph_handle,
                   cvdb_api_statreader_graph_complete, true);
    if (command && !writeGraph(command, cvdb_api_msg_cid(reply)))
        command->rowsFailed = true;
    if (isOkReply(reply))
        finishTask(cvdb_api_msg_cid(reply));
}

bool StatisticsSource::writeGraph(PendingCommand *command, cvdb_api_msg_cid_t cid)
{
    const RequestProperties &request = command->request;
    const cvdb_api_statreader_graph_t *graph = command->graph;
    // Every record is read by its own masks and counts; the columns are those of all records.
    quint32 fields = 0;
    quint32 types = 0;
    int count = 0;
    // Records that hold every field by position (13.x) have no reserved field either.
    bool byPosition = false;
    for (const cv_list_t *item = graph->nodes; item; item = item->next) {
        const auto *node = static_cast<const cvdb_api_statreader_graph_node_t *>(item->data);
        fields |= node->field_mask;
        types |= node->vtype_mask;
        byPosition |= node->by_position != 0;
        ++count;
    }
    QVector<ServerColumn> wanted;
    fieldColumns(request.splitType, fields & ~layoutBits, true, &wanted, byPosition);
    valueTypeColumns(types, &wanted);

    ErrorContext context;
    context.path = request.parent;
    context.name = request.name;
    WriteScope scope(writing);
    bool ok = beginReply() && ensureTable(wanted, dialect.realType(), context);
    if (ok) {
        const ColumnMap map = columnMap(request.splitType, true, byPosition);
        const int width = graphFixedColumns + table.valueColumnCount();
        RowBatch rows;
        rows.reserve(count, width);
        const CV::SqlValue parent = textCell(&rows, request.parent);
        const CV::SqlValue name = textCell(&rows, request.name);
        // The records are of distinct times: a repeated one was dropped as it came.
        for (const cv_list_t *item = graph->nodes; item; item = item->next) {
            const auto *node = static_cast<const cvdb_api_statreader_graph_node_t *>(item->data);
            CV::SqlValue *row = rows.newRow(width, CV::SqlValue::null(QMetaType::Double));
            row[0] = CV::SqlValue::fromInteger(node->timestamp);
            row[1] = parent;
            row[2] = name;
            CV::SqlValue *values = row + graphFixedColumns;
            if (node->by_position) {
                if (!graphValuesByPosition(node, request.splitType, map, values, &rows)
                    && skipEmptyRows)
                    rows.dropLastRow();
                continue;
            }
            bool stored = false;
            unsigned ints = 0;
            unsigned reals = 0;
            for (int bit = 0; bit < 32; ++bit) {
                const quint32 id = 1u << bit;
                if (!(node->field_mask & id) || (layoutBits & id))
                    continue;
                const int column = map.field[bit];
                // Which fields are integers is the protocol's: the record says.
                if (node->int_fields & id) {
                    if (ints >= node->num_ints)
                        continue;
                    const qint64 number = node->ints[ints++];
                    if (column >= 0) {
                        values[column] = CV::SqlValue::fromInteger(number);
                        stored |= number >= 0;
                    }
                } else {
                    if (reals >= node->num_reals)
                        continue;
                    const double number = node->reals[reals++];
                    if (column >= 0) {
                        values[column] = doubleCell(number);
                        stored |= isStoredValue(number);
                    }
                }
            }
            for (int bit = 0; bit < 32 && bit < node->num_vtype_values; ++bit) {
                if (!(node->vtype_mask & (1u << bit)) || map.type[bit] < 0)
                    continue;
                CV::SqlValue &cell = values[map.type[bit]];
                if (node->vtype_ints) {
                    const qint64 number = node->vtype_ints[bit];
                    cell = CV::SqlValue::fromInteger(number);
                    stored |= number >= 0;
                } else {
                    const double number = node->vtype_values[bit];
                    cell = doubleCell(number);
                    stored |= isStoredValue(number);
                }
            }
            if (skipEmptyRows && !stored)
                rows.dropLastRow();
        }
        if (command->graphDuplicates) {
            debug(tr("%1: Graph reply from server contains duplicate timestamps. Source = %2")
                      .arg(cid)
                      .arg(sourceId));
        }
        ok = insertRows(rows, context, request.taskId);
    }
    return endReply(ok);
}

bool StatisticsSource::graphValuesByPosition(const cvdb_api_statreader_graph_node_t *node,
                                             quint32 splitType, const ColumnMap &map,
                                             CV::SqlValue *values, RowBatch *batch) const
{
    // The record may hold fewer values than the family has places: those stay empty.
    const int held = node->num_ints + node->num_vtype_values;
    bool stored = false;
    const auto take = [&](int position, int column) {
        if (column < 0 || position >= held)
            return;
        if (node->floats) {
            // A 13.0 value, bound as the float it came as; NaN is no data, -0.0 is.
            const float number = node->floats[position];
            values[column] = batch->variant(QVariant(number));
            stored |= number >= 0.0f;
            return;
        }
        const qint64 number = node->ints[position];
        values[column] = CV::SqlValue::fromInteger(number);
        stored |= number >= 0;
    };
    const QList<uint> ids = fieldMapper->fieldIds(splitType);
    const int totals = fieldMapper->maxTotals(splitType);
    const int graphs = fieldMapper->maxGraphs(splitType);
    for (int k = 0; k < graphs && totals + k < ids.size(); ++k) {
        const quint32 id = ids.at(totals + k);
        // Field ids are single bits; the record's mask says which fields take part.
        if (!(id & node->field_mask & ~layoutBits) || (id & (id - 1)))
            continue;
        take(k, map.field[qCountTrailingZeroBits(id)]);
    }
    for (int bit = 0; bit < 32; ++bit) {
        if (node->vtype_mask & (1u << bit))
            take(graphs + bit, map.type[bit]);
    }
    return stored;
}

void StatisticsSource::handleTotalGraph(cvdb_api_msg_t *reply, CVMessage &)
{
    // Nothing is reported on the subtask before the command ends.
    PendingCommand *command = dataReply(reply, QString(), false);
    if (!command)
        return;
    cv_list_t *nodes = readListReply(reply, command);
    if (unreadable(reply, command)) {
        cvdb_api_statreader_list_nodes_free(nodes);
        return;
    }
    if (nodes && !writeTotalsGraphNodes(nodes, command))
        command->rowsFailed = true;
    cvdb_api_statreader_list_nodes_free(nodes);
}

bool StatisticsSource::writeTotalsGraphNodes(cv_list_t *nodes, PendingCommand *command)
{
    const RequestProperties &request = command->request;
    const QByteArray name = request.name.toUtf8();
    const auto matches = [&](const cvdb_api_statreader_list_node_t *node) {
        return node->split_type == request.splitType && name == node->name;
    };
    // The table takes the masks of the nodes met up to the first match, as when it was made
    // by the first reply; later matches add their own fields.
    quint32 fields = 0;
    quint32 types = 0;
    bool walking = !table.isCreated();
    bool anyMatch = false;
    for (const cv_list_t *item = nodes; item; item = item->next) {
        const auto *node = static_cast<const cvdb_api_statreader_list_node_t *>(item->data);
        const bool match = matches(node);
        if (walking || match) {
            fields |= node->value_mask;
            types |= node->extra_value_mask;
        }
        walking = walking && !match;
        anyMatch |= match;
    }
    if (!anyMatch)
        return true;
    QVector<ServerColumn> wanted;
    fieldColumns(request.splitType, fields, false, &wanted);
    valueTypeColumns(types, &wanted);

    WriteScope scope(writing);
    // The rows the reply inserts, for a column a later reply of the command adds; with one
    // request every row is the command's.
    WrittenRows written;
    bool ok = beginReply()
              && ensureTable(wanted, dialect.realType(), ErrorContext(), AbsentValue::Zero,
                             command);
    if (ok) {
        // The day the request asked for, as the local midnight it starts with.
        const qint64 day =
            readDateTime(request.startDate, dateFormat(intervalKind, true)).toSecsSinceEpoch();
        const ColumnMap map = columnMap(request.splitType, false);
        const int width = totalsFixedColumns + table.valueColumnCount();
        RowBatch rows;
        QVector<QVariant> row(width);
        for (const cv_list_t *item = nodes; item; item = item->next) {
            const auto *node = static_cast<const cvdb_api_statreader_list_node_t *>(item->data);
            if (!matches(node))
                continue;
            row.fill(QVariant(qint64(0)));
            row[0] = day;
            row[1] = QStringLiteral("");
            row[2] = request.name;
            row[3] = qint64(0);
            listNodeValues(node, map, &row, totalsFixedColumns);
            rows.addRow(row);
            if (!oneRequest())
                noteWritten(rowValuesKey(row, totalsFixedColumns), &written);
        }
        ok = insertRows(rows, ErrorContext());
    }
    ok = endReply(ok);
    if (ok)
        commandWrote(command, written, wanted);
    return ok;
}

void StatisticsSource::handleStatSubscriberCountGraph(cvdb_api_msg_t *reply, CVMessage &)
{
    PendingCommand *command = graphReply(reply, tr("Fetching subscriber count graph data"),
                                         cvdb_api_statreader_subscriber_count_graph_handle,
                                         cvdb_api_statreader_subscriber_count_graph_complete,
                                         false);
    if (command) {
        const RequestProperties &request = command->request;
        RowBatch rows;
        for (const cv_list_t *item = command->graph->nodes; item; item = item->next) {
            const auto *node =
                static_cast<const cvdb_api_statreader_subscriber_count_graphnode_t *>(
                    item->data);
            rows.addRow({ qint64(node->timestamp), textValue(request.parent),
                          textValue(request.name), qint64(node->subscriber_count) });
        }
        if (!writeFixedRows(rows, request, ErrorContext(), request.taskId))
            command->rowsFailed = true;
    }
    if (isOkReply(reply))
        finishTask(cvdb_api_msg_cid(reply));
}

} // namespace CVDataFetcher
