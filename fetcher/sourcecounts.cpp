// The count tables of a data source: subscriber counts (of an object and of its children) and
// sub-item counts per value type (of an object and of its children).
#include "statisticssource.h"
#include "statisticssource_p.h"

#include "databaseaccess.h"
#include "fieldmapper.h"
#include "tasktracker.h"

#include "cvdb_api_statreader.h"

#include "cv_malloc.h"

namespace CVDataFetcher {

namespace {

const int countFixedColumns = 3;

} // namespace

void StatisticsSource::handleStatSubscriberCount(cvdb_api_msg_t *reply, CVMessage &)
{
    PendingCommand *command = dataReply(reply, tr("Fetching subscriber count data"), true);
    if (!command)
        return;
    const RequestProperties &request = command->request;
    const qint64 subscribers = cvdb_api_statreader_subscriber_count_handle(reply);
    if (unreadable(reply, command))
        return;
    RowBatch row;
    row.addRow({ textValue(objectName(request.firstPath())), textValue(request.parent),
                 textValue(fieldMapper->valueTypeName(request.splitType)), subscribers });
    if (!writeFixedRows(row, request, ErrorContext(), std::nullopt))
        command->rowsFailed = true;
}

void StatisticsSource::handleStatSubscriberCountList(cvdb_api_msg_t *reply, CVMessage &)
{
    PendingCommand *command = dataReply(reply, tr("Fetching subscriber count list data"), false);
    if (!command)
        return;
    cv_list_t *nodes = cvdb_api_statreader_subscriber_count_list_handle(reply, nullptr);
    if (unreadable(reply, command)) {
        cv_list_free_full(nodes);
        return;
    }
    if (!nodes)
        return;
    const RequestProperties &request = command->request;
    ErrorContext context;
    context.path = request.parent;
    RowBatch rows;
    for (const cv_list_t *item = nodes; item; item = item->next) {
        const auto *node =
            static_cast<const cvdb_api_statreader_subscriber_count_listnode_t *>(item->data);
        rows.addRow({ textValue(QString::fromUtf8(node->name)), textValue(request.parent),
                      textValue(fieldMapper->valueTypeName(node->split_type)),
                      qint64(node->subscriber_count) });
    }
    cv_list_free_full(nodes);
    if (!writeFixedRows(rows, request, context, request.taskId))
        command->rowsFailed = true;
}

bool StatisticsSource::writeCountRows(const QVector<CountRow> &counts, quint32 mask,
                                      PendingCommand *command, const ErrorContext &context,
                                      std::optional<int> rowsTask, const QVariant &missing)
{
    const RequestProperties &request = command->request;
    QVector<ServerColumn> wanted;
    valueTypeColumns(mask, &wanted);
    WriteScope scope(writing);
    const AbsentValue absent = missing.isNull() ? AbsentValue::Null : AbsentValue::Zero;
    WrittenRows written;
    bool ok = beginReply() && ensureTable(wanted, sqlType(0), context, absent, command);
    if (ok) {
        const ColumnMap map = columnMap(0, false);
        const int width = countFixedColumns + table.valueColumnCount();
        RowBatch rows;
        QVector<QVariant> row(width);
        for (const CountRow &count : counts) {
            row.fill(missing);
            row[0] = textValue(count.name);
            row[1] = textValue(count.parent);
            row[2] = textValue(count.splitType);
            // One count per set bit; an excluded value type still takes its count.
            int index = 0;
            for (int bit = 0; bit < 32; ++bit) {
                if (!(count.mask & (1u << bit)))
                    continue;
                if (map.type[bit] >= 0)
                    row[countFixedColumns + map.type[bit]] = qint64(count.counts[index]);
                ++index;
            }
            rows.addRow(row);
        }
        // Rows whose missing counts stay NULL are never given a 0 later.
        const bool keep = !oneRequest() && absent == AbsentValue::Zero;
        ok = storeRows(rows, request, context, rowsTask, keep ? &written : nullptr);
    }
    ok = endReply(ok);
    if (ok)
        commandWrote(command, written, wanted);
    return ok;
}

void StatisticsSource::handleStatSubItemCount(cvdb_api_msg_t *reply, CVMessage &)
{
    PendingCommand *command = dataReply(reply, tr("Fetching subitem count data"), true);
    if (!command)
        return;
    cvdb_api_statreader_subitem_t *record = cvdb_api_statreader_subitem_count_handle(reply);
    if (unreadable(reply, command)) {
        cvdb_api_statreader_subitem_count_free(record);
        return;
    }
    if (!record)
        return;
    const RequestProperties &request = command->request;
    CountRow count;
    count.name = objectName(request.firstPath());
    count.parent = request.parent;
    count.splitType = fieldMapper->valueTypeName(request.splitType);
    // A value type the reply has no count for (a bit beyond those the protocol counts) gets no
    // column.
    count.mask = record->counted_mask;
    count.counts = record->counts;
    ErrorContext context;
    context.path = request.parent;
    // The columns of value types this row does not carry stay NULL.
    const bool ok = writeCountRows({ count }, record->counted_mask, command, context,
                                   std::nullopt, QVariant(QVariant::LongLong));
    cvdb_api_statreader_subitem_count_free(record);
    if (!ok)
        command->rowsFailed = true;
}

void StatisticsSource::handleStatSubItemCountList(cvdb_api_msg_t *reply, CVMessage &)
{
    PendingCommand *command = dataReply(reply, tr("Fetching subitem count data"), false);
    if (!command)
        return;
    cv_list_t *nodes = cvdb_api_statreader_subitem_count_list_handle(reply, nullptr);
    if (unreadable(reply, command)) {
        cv_list_free_full(nodes);
        return;
    }
    if (!nodes)
        return;
    const RequestProperties &request = command->request;
    QVector<CountRow> counts;
    quint32 mask = 0;
    for (const cv_list_t *item = nodes; item; item = item->next) {
        const auto *node = static_cast<const cvdb_api_statreader_subitem_node_t *>(item->data);
        CountRow count;
        count.name = QString::fromUtf8(node->name);
        count.parent = request.parent;
        count.splitType = fieldMapper->valueTypeName(node->split_type);
        count.mask = node->counted_mask;
        count.counts = node->counts;
        counts.append(count);
        mask |= node->counted_mask;
    }
    ErrorContext context;
    context.path = request.parent;
    // A child without a value type the table has counts 0 of it.
    const bool ok = writeCountRows(counts, mask, command, context, request.taskId,
                                   QVariant(qint64(0)));
    cv_list_free_full(nodes);
    if (!ok)
        command->rowsFailed = true;
}

} // namespace CVDataFetcher
