// The list-like tables of a data source: lists (plain, limited, merged, recursive), items and
// duration lists, and the expansion of wildcard path elements from the list of their parent.
#include "statisticssource.h"
#include "statisticssource_p.h"

#include "databaseaccess.h"
#include "fieldmapper.h"
#include "tasktracker.h"

#include "cvdb_api_statreader.h"

#include "cv_malloc.h"

#include <QRegularExpression>

namespace CVDataFetcher {

namespace {

// Leading columns of every list row, in order: name, parent, split type name and depth. Value
// columns follow from this offset, and addToRows uses the same four as its key.
const int listFixedColumns = 4;

} // namespace

// Hands the reply to the list handler, which takes the list gathered so far and returns the one to
// keep in command->list. Without keep, the node chain is detached and returned, and the caller
// must free it with cvdb_api_statreader_list_nodes_free. With keep, or when there is no list, it
// returns null and the nodes stay in command->list, so successive replies add to it.
cv_list_t *StatisticsSource::readListReply(cvdb_api_msg_t *reply, PendingCommand *command,
                                           bool keep)
{
    // Only the list and totals-graph commands ask for a limited list (sendListCommand); a
    // wildcard's listing and a merged list are plain lists whatever the source's maxresult.
    const QString &kind = command->request.type;
    // A maxResult of zero always selects the plain handler, even for those two kinds.
    const bool limited = maxResult != 0
                         && (kind == QLatin1String("list") || kind == QLatin1String("totalsgraph"));
    command->list = limited ? cvdb_api_statreader_list_max_handle(reply, command->list)
                            : cvdb_api_statreader_list_handle(reply, command->list);
    if (keep || !command->list)
        return nullptr;
    // Only the chain is detached: the list itself stays on the command, and the next reply's
    // handler starts it with no nodes.
    cv_list_t *nodes = command->list->nodes;
    command->list->nodes = nullptr;
    return nodes;
}

// A merged list is written with split type 0 and a null parent text. Its columns and map are those
// of type 0, and a node without its own parent gets the cell textCell makes of no text.
// writeListRows frees the nodes.
void StatisticsSource::handleStatList(cvdb_api_msg_t *reply, CVMessage &)
{
    PendingCommand *command = dataReply(reply, tr("Fetching list data"), false);
    if (!command)
        return;
    cv_list_t *nodes = readListReply(reply, command);
    // The nodes were detached by readListReply, so they must be freed here; writeListRows is not
    // reached.
    if (unreadable(reply, command)) {
        cvdb_api_statreader_list_nodes_free(nodes);
        return;
    }
    const RequestProperties &request = command->request;
    const bool merged = request.type == QLatin1String("mergedlist");
    if (!writeListRows(nodes, merged ? 0 : request.splitType,
                       merged ? QString() : request.parent, command))
        command->rowsFailed = true;
}

void StatisticsSource::handleStatRecursiveList(cvdb_api_msg_t *reply, CVMessage &)
{
    PendingCommand *command = dataReply(reply, tr("Fetching list data recursively"), false);
    if (!command)
        return;
    // The recursive handler gets no list to add to: each reply's chain is returned and written on
    // its own.
    cv_list_t *nodes = cvdb_api_statreader_recursive_list_handle(reply, nullptr);
    if (unreadable(reply, command)) {
        cvdb_api_statreader_list_nodes_free(nodes);
        return;
    }
    const RequestProperties &request = command->request;
    if (!writeListRows(nodes, request.splitType, request.parent, command))
        command->rowsFailed = true;
}

namespace {

// Calls take(column, value index) for each value of a node that has a column of the map.
template<typename Take>
void forEachListValue(const cvdb_api_statreader_list_node_t *node, const int (&fieldColumns)[32],
                      const int (&typeColumns)[32], Take take)
{
    // A node's values array holds its field values first and its extra values after them. One
    // index runs through both parts.
    const unsigned fieldValues = node->num_values;
    const unsigned allValues = fieldValues + node->num_extra_values;
    unsigned index = 0;
    // The loop ends once num_values values are taken, so any further mask bits have no value.
    // Example: value_mask bits 0, 2 and 5 with num_values 2 give bit 0 index 0 and bit 2 index 1,
    // and bit 5 is skipped.
    for (int bit = 0; bit < 32 && index < fieldValues; ++bit) {
        if (!(node->value_mask & (1u << bit)))
            continue;
        if (fieldColumns[bit] >= 0)
            take(fieldColumns[bit], index);
        // A field without a column still uses up its index, so the values after it stay aligned
        // with their bits.
        ++index;
    }
    // Extra values start right after the field values. With num_values 3 and extra_value_mask bits
    // 1 and 4, bit 1 reads index 3 and bit 4 reads index 4.
    index = fieldValues;
    for (int bit = 0; bit < 32 && index < allValues; ++bit) {
        if (!(node->extra_value_mask & (1u << bit)))
            continue;
        if (typeColumns[bit] >= 0)
            take(typeColumns[bit], index);
        ++index;
    }
}

} // namespace

// Writes listValue of each mapped value into the QVariant row, starting at column first.
void StatisticsSource::listNodeValues(const cvdb_api_statreader_list_node_t *node,
                                      const ColumnMap &map, QVector<QVariant> *row,
                                      int first) const
{
    forEachListValue(node, map.field, map.type, [&](int column, unsigned index) {
        (*row)[first + column] = listValue(node, index);
    });
}

void StatisticsSource::listNodeCells(const cvdb_api_statreader_list_node_t *node,
                                     const ColumnMap &map, CV::SqlValue *cells,
                                     RowBatch *batch) const
{
    // Nodes without float values go through counterCell on the raw value; float nodes are bound as
    // a QVariant kept by the batch.
    forEachListValue(node, map.field, map.type, [&](int column, unsigned index) {
        // A 13.0 float keeps the QVariant it has always been bound as.
        cells[column] = node->float_values ? batch->variant(listValue(node, index))
                                           : counterCell(node->values[index]);
    });
}

// The text first passes through replaceNull. Only a null result becomes a typed string NULL; any
// other result is stored in the batch and bound from there.
CV::SqlValue StatisticsSource::textCell(RowBatch *batch, const QString &text) const
{
    const QString value = replaceNull(text);
    return value.isNull() ? CV::SqlValue::null(QMetaType::QString) : batch->text(value);
}

// A null or empty C string is treated as absent and takes the same path as an absent QString.
// Other bytes are bound as UTF-8 by the batch.
CV::SqlValue StatisticsSource::replyTextCell(RowBatch *batch, const char *text) const
{
    if (text && *text)
        return batch->utf8(text);
    return textCell(batch, QString());
}

// Builds one row per node that passes the rank and distribution filters. When several requests
// feed the command, a row whose key is already stored becomes an update, added to the stored
// values by addToRows; every other row is inserted. The nodes are freed on every path once the
// write ends.
bool StatisticsSource::writeListRows(cv_list_t *nodes, quint32 splitType,
                                     const QString &parentText, PendingCommand *command)
{
    const int taskId = command->request.taskId;
    // With no nodes nothing is written or freed, and this counts as success.
    if (!nodes)
        return true;
    quint32 fields = 0;
    quint32 types = 0;
    int count = 0;
    // The column set is the union of all nodes' masks, so the table gets a column for every value
    // any node carries.
    for (const cv_list_t *item = nodes; item; item = item->next) {
        const auto *node = static_cast<const cvdb_api_statreader_list_node_t *>(item->data);
        fields |= node->value_mask;
        types |= node->extra_value_mask;
        ++count;
    }
    QVector<ServerColumn> wanted;
    fieldColumns(splitType, fields, false, &wanted);
    valueTypeColumns(types, &wanted);

    ErrorContext context;
    context.path = parentText;
    WriteScope scope(writing);
    // Keys first inserted by this reply. A second row with such a key is reported here only when
    // the key holds a NULL.
    QSet<QByteArray> newKeys;
    // The rows the reply inserts or adds to, for a column a later reply of the command adds.
    WrittenRows written;
    // If beginReply fails, ensureTable is not tried and ok stays false until endReply.
    bool ok = beginReply()
              && ensureTable(wanted, dialect.realType(), context, AbsentValue::Zero, command);
    if (ok) {
        const ColumnMap map = columnMap(splitType, false);
        const int width = listFixedColumns + table.valueColumnCount();
        // The rows of several periods or paths are added up: rows met before are updated,
        // new ones inserted.
        const bool merging = !oneRequest();
        // The table's key catches a key repeated inside the reply, but for a NULL in it, which
        // is never equal to another, and for rows that update stored ones.
        const bool checkRepeats = keyInTable();
        // Stored keys updated by this reply. Updating one twice is reported as a repeat.
        QSet<QByteArray> updatedKeys;
        RowBatch inserts;
        // Room for every node is reserved; rows skipped by the filters leave part of it unused.
        inserts.reserve(count, width);
        QVector<QVector<QVariant>> updates;
        // The values are bound straight from the nodes, which outlive the batch.
        const CV::SqlValue parentCell = textCell(&inserts, parentText);
        // One split type name cell per split type, so valueTypeName is looked up and stored in the
        // batch once per type.
        QHash<quint16, CV::SqlValue> splitCells;
        for (const cv_list_t *item = nodes; item; item = item->next) {
            const auto *node = static_cast<const cvdb_api_statreader_list_node_t *>(item->data);
            if (!passesRank(node, splitType) || !passesDistribution(node))
                continue;
            // Every value column starts as integer 0, so a column with no value from this node
            // stays 0.
            CV::SqlValue *row = inserts.newRow(width, CV::SqlValue::fromInteger(0));
            row[0] = replyTextCell(&inserts, node->name);
            // A node's own non-empty parent wins over the parent the caller gave.
            row[1] = node->parent && *node->parent ? inserts.utf8(node->parent) : parentCell;
            auto split = splitCells.constFind(node->split_type);
            if (split == splitCells.constEnd()) {
                split = splitCells.insert(
                    node->split_type,
                    textCell(&inserts, fieldMapper->valueTypeName(node->split_type)));
            }
            row[2] = *split;
            row[3] = CV::SqlValue::fromInteger(node->depth);
            listNodeCells(node, map, row + listFixedColumns, &inserts);
            if (merging) {
                // The key is made from the four fixed columns of the row just built. A negative
                // rowNumbers.find result means no stored row has that key.
                const int index = inserts.rowCount() - 1;
                const QByteArray key = inserts.key(index, listFixedColumns);
                const int stored = rowNumbers.find(key);
                const bool isStored = stored >= 0;
                // A stored key is a repeat when it was already updated in this reply. A new key is
                // a repeat only when met before and holding a NULL, since the table's key rejects
                // repeated non-NULL keys on insert.
                if (checkRepeats && (isStored ? updatedKeys.contains(key)
                                              : newKeys.contains(key)
                                                    && inserts.hasNull(index, listFixedColumns))) {
                    reportRepeatedKey(inserts.row(index), listFixedColumns, context);
                    ok = false;
                    break;
                }
                // The stored row's number is noted for commandWrote, and the row is copied to the
                // updates. It is then dropped from the inserts so it is not inserted as well.
                if (isStored) {
                    written.numbers.append(stored);
                    updatedKeys.insert(key);
                    updates.append(inserts.row(index));
                    inserts.dropLastRow();
                    continue;
                }
                // A repeated non-NULL new key is noted only once; the table's key catches it when
                // the inserts run.
                if (!newKeys.contains(key)) {
                    newKeys.insert(key);
                    written.added.append(key);
                }
            }
        }
        // Without merging, NULL-key repeats are checked once over the finished batch rather than
        // row by row.
        if (ok && !merging && checkRepeats && repeatsNullKey(inserts, listFixedColumns, context))
            ok = false;
        // Updates run before inserts. A failure of either leaves ok false, and insertRows is not
        // reached after a failed update.
        ok = ok && addToRows(updates, context) && insertRows(inserts, context);
        // Updated and inserted rows both count: 3 inserts and 2 updates report 5 rows. An empty
        // result reports nothing.
        if (ok && inserts.rowCount() + updates.size() > 0)
            tasks->taskRows(taskId, inserts.rowCount() + updates.size());
    }
    ok = endReply(ok);
    // Numbers the new keys, so that a later request's row of one of them is added to it.
    if (ok)
        commandWrote(command, written, wanted);
    // Freed after endReply, whether the write succeeded or not.
    cvdb_api_statreader_list_nodes_free(nodes);
    return ok;
}

// Adds each row's values to the stored row with the same key, with a stored NULL counted as 0.
// Rows are grouped by the number nullKeyPattern gives for their key columns. Each group runs as
// one UPDATE whose WHERE clause keyConditions builds from that number. Only the value part of each
// row, from listFixedColumns on, is passed on to be bound.
bool StatisticsSource::addToRows(const QVector<QVector<QVariant>> &rows,
                                 const ErrorContext &context)
{
    if (rows.isEmpty())
        return true;
    static const QStringList keyColumns = { QStringLiteral("name"), QStringLiteral("parent"),
                                            QStringLiteral("splittype"), QStringLiteral("depth") };
    QString assignments;
    for (int i = 0; i < table.valueColumnCount(); ++i) {
        const QString column = dialect.quoted(table.columnName(i));
        // With value columns a and b this gives "a = COALESCE(a, 0) + ?, b = COALESCE(b, 0) + ?",
        // each name quoted by the dialect.
        assignments += (i ? QStringLiteral(", ") : QString()) + column
                       + QStringLiteral(" = COALESCE(") + column + QStringLiteral(", 0) + ?");
    }
    // A table without value columns has nothing to add to.
    if (assignments.isEmpty())
        return true;
    QHash<int, RowBatch> batches;
    for (const QVector<QVariant> &row : rows) {
        QVector<QVariant> bound = row.mid(listFixedColumns);
        batches[nullKeyPattern(row, listFixedColumns, &bound)].addRow(bound);
    }
    WriteScope scope(writing);
    // One error prefix serves every group's statement.
    database->setErrorPrefix(sourceMessage(failedToInsertValuesText(), context));
    for (auto it = batches.cbegin(); it != batches.cend(); ++it) {
        // The table is named by sourceId.
        const QString statement = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                      .arg(sourceId, assignments,
                                           keyConditions(keyColumns, it.key()));
        debug(tr("Query: %1").arg(statement));
        // The first failing group stops the loop; groups before it have already run.
        if (!it.value().execute(database, statement))
            return false;
    }
    return true;
}

// Data replies only gather the listed children into command->list. The final OK reply reports the
// listing's end, expands the wildcard and removes the command. Then it ends the expansion or the
// request, and moves the queue on. A final reply that is not OK returns with nothing done.
void StatisticsSource::handleStatListStar(cvdb_api_msg_t *reply, CVMessage &)
{
    const cvdb_api_msg_cid_t cid = cvdb_api_msg_cid(reply);
    PendingCommand *command = pendingCommand(cid);
    if (isDataReply(reply)) {
        // The children are gathered over every data reply and expanded at the end.
        if (command && !command->replyUnreadable && !writingStopped) {
            // keep leaves the nodes in command->list across replies. The result of unreadable is
            // not used here; the final reply checks command->replyUnreadable.
            readListReply(reply, command, true);
            unreadable(reply, command);
        }
        return;
    }
    if (!isOkReply(reply))
        return;
    if (!command || command->replyUnreadable || writingStopped) {
        // No child of a list that could not be read is fetched, nor of a source that has
        // stopped writing.
        finishTask(cid);
        return;
    }
    // Time and bytes are reported on the listing's own task before any child is queued.
    const int ms = addElapsed();
    const int bytes = addBytesRead(cid);
    const int starTask = command->request.taskId;
    reportEnd(starTask, true, ms, bytes);
    // Must run before the command is taken out, since it reads pendingRequests[cid].
    expandWildcard(cid);
    // The command is taken out and released, and its request is kept for requestEnded.
    PendingCommand ended = pendingRequests.take(cid);
    releaseCommand(ended);
    // Without children left (none matched, or all ended already) the expansion is over; else
    // the last of them ends it.
    if (expansions.contains(starTask) && expansions.value(starTask).open == 0)
        endExpansion(starTask);
    else if (!expansions.contains(starTask))
        requestEnded(ended.request);
    continueQueue();
}

// Each listed child of the wanted split type whose name matches the pattern is put into the path
// in place of the pattern. If another wildcard follows, a further listing is queued; otherwise the
// fetch for the source's type. The gathered list is freed at the end.
void StatisticsSource::expandWildcard(cvdb_api_msg_cid_t cid)
{
    // Queueing the children adds pending commands: keep copies, not a pointer into the table.
    PendingCommand &pending = pendingRequests[cid];
    cvdb_api_statreader_list_t *list = pending.list;
    // The list is detached from the command so that it is freed only here.
    pending.list = nullptr;
    if (!list)
        return;
    const RequestProperties request = pending.request;
    const QString parentName = pending.starParent;
    const quint32 childType = pending.starType;
    const QString pattern = pending.starPattern;
    const QString path = request.firstPath();
    // A negative wildcard position is treated as 0.
    const int position = qMax(request.wildcardPosition, 0);
    const int starTask = request.taskId;
    // Without task reports there is no subtask to keep up to date.
    if (starTask >= 0) {
        expansions[starTask].parentStar = request.starTask;
        // Set only while the children are queued; it is reset to -1 after the loop.
        expandingStar = starTask;
    }

    // Everything is escaped, then each escaped star becomes ".*". Anchored, the pattern must match
    // the whole name: "web*" matches "web01" but not "myweb".
    QString matcherText = QRegularExpression::escape(pattern);
    matcherText.replace(QStringLiteral("\\*"), QStringLiteral(".*"));
    const QRegularExpression matcher(QRegularExpression::anchoredPattern(matcherText));
    int length = 0;
    QString typeWord;
    findWildcard(path, position, length, typeWord);
    static const QStringList needChildren = { QStringLiteral("list"),
                                              QStringLiteral("subscribercountlist"),
                                              QStringLiteral("subscribercount"),
                                              QStringLiteral("recursivelist"),
                                              QStringLiteral("durationlist"),
                                              QStringLiteral("subitemcountlist"),
                                              QStringLiteral("subitemcount"),
                                              QStringLiteral("item") };
    // For these source types a child without the HAS_CHILDREN flag is skipped.
    const bool childrenOnly = needChildren.contains(sourceType);

    for (const cv_list_t *item = list->nodes; item; item = item->next) {
        const auto *node = static_cast<const cvdb_api_statreader_list_node_t *>(item->data);
        if (node->split_type != childType)
            continue;
        if (childrenOnly && !(node->flags & CVDB_API_LIST_NODE_HAS_CHILDREN))
            continue;
        if (!passesRank(node, request.splitType))
            continue;
        const QString child = QString::fromUtf8(node->name);
        if (!matcher.match(child).hasMatch())
            continue;
        QString childPath = path;
        int next = position + 1;
        // Example: position 6, child "web01" and typeWord "host" give next = 6 + 1 + 5 + 4 + 1 =
        // 17. If the pattern is not found, the path stays as it is and next is position + 1.
        const int at = path.indexOf(pattern, position);
        if (at >= 0) {
            childPath.replace(at, pattern.size(), child);
            next = position + 1 + child.size() + typeWord.size() + 1;
        }
        // Progress and text are set on the listing's task for each matched child, before its
        // request is queued.
        tasks->taskProgress(starTask, fullProgress());
        tasks->taskText(starTask, tr("Fetching child data"));
        if (starTask >= 0)
            expansions[starTask].matched = true;

        // A further wildcard from next on makes this child another listing, with the current task
        // as its parent star.
        if (hasWildcard(childPath, next)) {
            queueStarListRequest(childPath, next, starTask);
            continue;
        }
        // A source type not in this chain queues nothing for the child. An item request gets the
        // parent name, not the child.
        const QString &type = sourceType;
        if (type == QLatin1String("list"))
            queueListRequest(childPath, child, starTask);
        else if (type == QLatin1String("graph"))
            queueGraphRequest(childPath, parentName, child, starTask);
        else if (type == QLatin1String("subscribercount"))
            queueSubscriberCountRequest(childPath, child, starTask);
        else if (type == QLatin1String("subscribercountlist"))
            queueSubscriberCountListRequest(childPath, child, starTask);
        else if (type == QLatin1String("subscribercountgraph"))
            queueSubscriberCountGraphRequest(childPath, parentName, child, starTask);
        else if (type == QLatin1String("item"))
            queueItemRequest(childPath, parentName, starTask);
        else if (type == QLatin1String("recursivelist"))
            queueRecursiveListRequest(childPath, child, starTask);
        else if (type == QLatin1String("durationlist"))
            queueDurationListRequest(childPath, child, starTask);
        else if (type == QLatin1String("subitemcountlist"))
            queueSubItemCountListRequest(childPath, child, starTask);
        else if (type == QLatin1String("subitemcount"))
            queueSubItemCountRequest(childPath, child, starTask);
    }
    expandingStar = -1;
    cvdb_api_statreader_list_free(list);
}

// Writes one row for the item's single node: its fields only, with depth 0. A null node after a
// readable reply writes nothing.
void StatisticsSource::handleTransfer(cvdb_api_msg_t *reply, CVMessage &)
{
    PendingCommand *command = dataReply(reply, tr("Fetching item data"), true);
    if (!command)
        return;
    cvdb_api_statreader_list_node_t *node = cvdb_api_statreader_transfer_get_handle(reply);
    if (unreadable(reply, command)) {
        // The node must be freed here, since the write that frees it later is not reached.
        cv_free(node);
        return;
    }
    if (!node)
        return;
    const RequestProperties &request = command->request;
    QVector<ServerColumn> wanted;
    fieldColumns(request.splitType, node->value_mask, false, &wanted);
    ErrorContext context;
    context.path = request.parent;

    WriteScope scope(writing);
    bool ok = beginReply() && ensureTable(wanted, dialect.realType(), context);
    if (ok) {
        // The values of the item's own fields; other columns stay NULL. Value types are not
        // part of an item's row.
        QVector<QVariant> row(listFixedColumns + table.valueColumnCount());
        row[0] = textValue(request.name);
        row[1] = textValue(request.parent);
        row[2] = textValue(fieldMapper->valueTypeName(request.splitType));
        row[3] = 0;
        ColumnMap map = columnMap(request.splitType, false);
        // Each type column is set to -1, so extra values are never written into the row.
        for (int &column : map.type)
            column = -1;
        listNodeValues(node, map, &row, listFixedColumns);
        RowBatch batch;
        batch.addRow(row);
        // No task is given for a row count, unlike the list writers, which pass request.taskId.
        ok = storeRows(batch, request, context, std::nullopt);
    }
    cv_free(node);
    // The node is freed before endReply, and endReply's result alone decides rowsFailed.
    if (!endReply(ok))
        command->rowsFailed = true;
}

// Writes one row per node: name, parent, split type name and the duration through counterValue,
// with no value columns. The handler adds to command->list across replies.
void StatisticsSource::handleStatDurationList(cvdb_api_msg_t *reply, CVMessage &)
{
    PendingCommand *command = dataReply(reply, tr("Fetching duration list data"), false);
    if (!command)
        return;
    command->list = cvdb_api_statreader_list_duration_handle(reply, command->list);
    if (unreadable(reply, command)) {
        // Only the nodes are freed and detached; the list itself stays on the command for later
        // replies.
        if (command->list) {
            cv_list_free_full(command->list->nodes);
            command->list->nodes = nullptr;
        }
        return;
    }
    if (!command->list || !command->list->nodes)
        return;
    cv_list_t *nodes = command->list->nodes;
    // Detached, so the next reply starts with an empty chain.
    command->list->nodes = nullptr;
    const RequestProperties &request = command->request;
    ErrorContext context;
    context.path = request.parent;

    RowBatch batch;
    for (const cv_list_t *item = nodes; item; item = item->next) {
        const auto *node = static_cast<const cvdb_api_statreader_list_duration_node_t *>(
            item->data);
        batch.addRow({ textValue(QString::fromUtf8(node->name)), textValue(request.parent),
                       textValue(fieldMapper->valueTypeName(node->split_type)),
                       counterValue(node->duration) });
    }
    // The nodes are freed once the rows are built, before the write.
    cv_list_free_full(nodes);
    if (!writeFixedRows(batch, request, context, request.taskId))
        command->rowsFailed = true;
}

// Creates the table with no server columns. Subscriber count graph rows are inserted; every other
// type goes through storeRows. endReply is always called, and gets false when beginReply failed.
bool StatisticsSource::writeFixedRows(const RowBatch &rows, const RequestProperties &request,
                                      const ErrorContext &context, std::optional<int> rowsTask)
{
    WriteScope scope(writing);
    // The subscriber count graph is keyed by time; the others by name.
    const bool keyed = sourceType != QLatin1String("subscribercountgraph");
    const bool begun = beginReply();
    return endReply(begun && ensureTable({}, dialect.realType(), context)
                    && (keyed ? storeRows(rows, request, context, rowsTask)
                              : insertRows(rows, context, rowsTask)));
}

} // namespace CVDataFetcher
