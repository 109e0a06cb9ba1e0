// The statistics requests of the 15.x client library against cvdb-testserver, over the plain C
// API with poll: the server decodes every builder's bytes with its own decoder (an answer of
// data and ok, nothing noted as malformed in its frame log), and the reply readers turn its data
// replies, one or several, into exactly what its model computes for the same query.
#include "cvdbtest_client.h"
#include "cvdbtest_wire.h"
#include "statsmodel.h"
#include "testserverprocess.h"

#include "cvdb_api_statistics.h"
#include "cvdb_api_statreader.h"

#include "cv_init.h"
#include "cv_malloc.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const char address[] = "127.0.0.43";
const int seed = 7;

// One per request builder of the fetcher; the totals graph and the star list send the list.
enum class Kind {
    ValueTypes,
    Fields,
    ChannelFields,
    NatFields,
    List,
    LimitedList,
    MergedList,
    RecursiveList,
    Item,
    DurationList,
    Graph,
    SubscriberCount,
    SubscriberCountList,
    SubscriberCountGraph,
    SubItemCount,
    SubItemCountList,
};

using TestModel::Query;
// An answer as one line per header and record, the same text whichever side it comes from.
using Lines = QList<QByteArray>;

QByteArray hex(quint64 value)
{
    return "0x" + QByteArray::number(value, 16);
}

QByteArray real(double value)
{
    return QByteArray::number(value, 'g', 17);
}

template<typename Number>
QByteArray joined(const QVector<Number> &values, int from = 0, int count = -1)
{
    QByteArray text;
    for (const Number value : values.mid(from, count))
        text += ' ' + (std::is_floating_point<Number>::value ? real(double(value))
                                                               : QByteArray::number(value));
    return text;
}

// --- The texts of both sides ---

QByteArray describe(const TestModel::ValueType &type)
{
    return "type " + hex(type.id) + " flags " + QByteArray::number(type.flags) + " \""
            + type.name + "\" unit \"" + type.unit + '"';
}

QByteArray describe(const TestModel::Field &field)
{
    return "field " + hex(field.id) + " kind " + QByteArray::number(field.kind) + " flags "
            + QByteArray::number(field.flags) + " \"" + field.name + '"';
}

QByteArray describeFieldCounts(int totals, int graphs)
{
    return "totals " + QByteArray::number(totals) + " graphs " + QByteArray::number(graphs);
}

// Only the second value of each pair travels to the client's header.
QByteArray describe(const TestModel::ListHeader &header)
{
    QVector<quint32> children;
    for (const auto &pair : header.pairs)
        children.append(pair.second);
    return "header kind " + QByteArray::number(header.kind) + " mask " + hex(header.pairMask)
            + " children" + joined(children);
}

// numValues: how many of the values belong to the value mask; the value types follow them.
QByteArray describe(const TestModel::ListNode &node, int numValues)
{
    return '"' + node.name + "\" parent \"" + node.parent + "\" depth "
            + QByteArray::number(node.depth) + " type " + hex(node.splitType) + " flags "
            + QByteArray::number(node.flags) + " level " + QByteArray::number(node.wordB)
            + " values " + hex(node.valueMask) + ':' + joined(node.values, 0, numValues)
            + " types " + hex(node.extraMask) + ':' + joined(node.values, numValues)
            + " ranks " + hex(node.filterMask) + ' ' + hex(node.filterMaskAlt);
}

QByteArray describe(const TestModel::DurationNode &node)
{
    return '"' + node.name + "\" type " + hex(node.splitType) + " level "
            + QByteArray::number(node.wordB) + " children " + QByteArray::number(node.wordC)
            + " duration " + QByteArray::number(node.duration);
}

QByteArray describeGraphHeader(quint32 records, quint16 resolution, quint16 mode,
                               quint32 usageEntries)
{
    return "graph records " + QByteArray::number(records) + " resolution "
            + QByteArray::number(resolution) + " mode " + QByteArray::number(mode) + " usage "
            + QByteArray::number(usageEntries);
}

QByteArray describe(const TestModel::GraphRecord &record)
{
    return "at " + QByteArray::number(record.timestamp) + " fields " + hex(record.fieldMask)
            + " x " + QByteArray::number(record.x1) + ' ' + QByteArray::number(record.x2)
            + " ints" + joined(record.ints) + " reals" + joined(record.reals) + " types "
            + hex(record.vtypeMask) + ':' + joined(record.vtypes);
}

QByteArray describeUsage(const QByteArray &bitmap)
{
    return "usage bitmap " + bitmap.toHex();
}

QByteArray describe(const TestModel::SubscriberNode &node)
{
    return '"' + node.name + "\" type " + hex(node.splitType) + " level "
            + QByteArray::number(node.wordB) + " count " + QByteArray::number(node.count);
}

QByteArray describe(const TestModel::SubscriberPoint &point)
{
    return "at " + QByteArray::number(point.timestamp) + " count "
            + QByteArray::number(point.count);
}

QByteArray describe(const TestModel::SubItemCounts &counts)
{
    return "sub-items " + hex(counts.mask) + ':' + joined(counts.counts);
}

QByteArray describe(const TestModel::SubItemNode &node)
{
    return '"' + node.name + "\" type " + hex(node.splitType) + " level "
            + QByteArray::number(node.wordB) + ' ' + describe(node.counts);
}

// A subscriber count.
QByteArray describe(quint32 count)
{
    return "count " + QByteArray::number(count);
}

// --- What the model computes ---

QByteArray describe(const TestModel::ListNode &node)
{
    return describe(node, qPopulationCount(node.valueMask));
}

// What opens an answer before its records: a header, or nothing.
Lines opening(const TestModel::ListAnswer &answer)
{
    return { describe(answer.header()) };
}

Lines opening(const TestModel::MergedAnswer &answer)
{
    return { describe(answer.header()) };
}

Lines opening(const TestModel::DurationAnswer &answer)
{
    return { describe(answer.header()) };
}

Lines opening(const TestModel::GraphAnswer &answer)
{
    return { describeGraphHeader(answer.total(), answer.headerA(), answer.headerB(),
                                 answer.usageCount()) };
}

Lines opening(const TestModel::SubscriberGraphAnswer &answer)
{
    return { "points " + QByteArray::number(answer.total()) };
}

template<typename Answer>
Lines opening(const Answer &)
{
    return {};
}

// What follows the records: the graph's usage bitmap, or nothing.
Lines closing(const TestModel::GraphAnswer &answer)
{
    QByteArray bitmap;
    for (quint16 entry : answer.usageBitmap())
        bitmap.append(char(entry >> 8)).append(char(entry));
    return { describeUsage(bitmap) };
}

template<typename Answer>
Lines closing(const Answer &)
{
    return {};
}

// The recursive record carries no level.
class LevellessRecursiveAnswer : public TestModel::RecursiveAnswer
{
public:
    using TestModel::RecursiveAnswer::RecursiveAnswer;

    bool next(TestModel::ListNode *node)
    {
        if (!TestModel::RecursiveAnswer::next(node))
            return false;
        node->wordB = 0;
        return true;
    }
};

template<typename Answer>
Lines answerLines(Answer answer, QByteArray *error)
{
    if (!answer.ok()) {
        *error = answer.error();
        return {};
    }
    Lines lines = opening(answer);
    for (const auto &node : TestModel::drain(answer))
        lines.append(describe(node));
    return lines + closing(answer);
}

Lines fieldLines(TestModel::Family family)
{
    const TestModel::FieldList &list = TestModel::fields(family);
    Lines lines = { describeFieldCounts(list.totals.size(), list.graphs.size()) };
    for (const TestModel::Field &field : list.totals + list.graphs)
        lines.append(describe(field));
    return lines;
}

// The lines of a single result, or none when the model refuses the query.
template<typename Result>
Lines resultLines(bool (*compute)(const TestModel::Model &, const Query &, Result *,
                                  QByteArray *),
                  const TestModel::Model &model, const Query &query, QByteArray *error)
{
    Result result;
    if (!compute(model, query, &result, error))
        return {};
    return { describe(result) };
}

Lines expectedAnswer(Kind kind, const TestModel::Model &model, const Query &query,
                     QByteArray *error)
{
    using namespace TestModel;
    switch (kind) {
    case Kind::ValueTypes: {
        Lines lines;
        for (const ValueType &type : valueTypes())
            lines.append(describe(type));
        return lines;
    }
    case Kind::Fields:
        return fieldLines(StatisticsFamily);
    case Kind::ChannelFields:
        return fieldLines(ChannelFamily);
    case Kind::NatFields:
        return fieldLines(NatFamily);
    case Kind::List:
    case Kind::LimitedList:
        return answerLines(ListAnswer(model, query, kind == Kind::LimitedList), error);
    case Kind::MergedList:
        return answerLines(MergedAnswer(model, query), error);
    case Kind::RecursiveList:
        return answerLines(LevellessRecursiveAnswer(model, query), error);
    case Kind::Item:
        return resultLines(itemAnswer, model, query, error);
    case Kind::DurationList:
        return answerLines(DurationAnswer(model, query), error);
    case Kind::Graph:
        return answerLines(GraphAnswer(model, query), error);
    case Kind::SubscriberCount:
        return resultLines(subscriberCountAnswer, model, query, error);
    case Kind::SubscriberCountList:
        return answerLines(SubscriberListAnswer(model, query), error);
    case Kind::SubscriberCountGraph:
        return answerLines(SubscriberGraphAnswer(model, query), error);
    case Kind::SubItemCount:
        return resultLines(subItemCountAnswer, model, query, error);
    case Kind::SubItemCountList:
        return answerLines(SubItemListAnswer(model, query), error);
    }
    return {};
}

// --- What the client's builders send ---

// The query's threshold block as the fetcher hands it over; null when the query has none.
class ThresholdBlock
{
public:
    explicit ThresholdBlock(const TestModel::Thresholds &thresholds)
        : m_minimums(thresholds.minimums), m_maximums(thresholds.maximums)
    {
        m_block.count = u32(m_minimums.size());
        m_block.field_mask = thresholds.fieldMask;
        m_block.minimums = m_minimums.data();
        m_block.maximums = m_maximums.data();
    }

    const cvdb_api_statreader_threshold_t *block() const
    {
        return m_block.count || m_block.field_mask ? &m_block : nullptr;
    }

private:
    QVector<float> m_minimums;
    QVector<float> m_maximums;
    cvdb_api_statreader_threshold_t m_block = {};
};

cvdb_api_msg_cid_t mergedListRequest(cvdb_api_handle_t *handle, cvdb_api_session_t session,
                                     const Query &query)
{
    cv_list_t *paths = nullptr;
    for (const QByteArray &path : query.paths)
        paths = cv_list_append(CV_LIST_ID_GENERIC, paths, const_cast<char *>(path.constData()));
    const cvdb_api_msg_cid_t cid = cvdb_api_statreader_merged_list(
            handle, session, query.start.constData(), query.end.constData(), query.operand,
            query.withData, paths);
    cv_list_free(paths);
    return cid;
}

// Sends the query with the builder of its kind, with the fixed values the fetcher sends in the
// fields the model does not read (the u32 and u8 after the split type and graph mode).
cvdb_api_msg_cid_t sendRequest(PollClient &c, Kind kind, const Query &query)
{
    cvdb_api_handle_t *const h = c.handle;
    const cvdb_api_session_t s = c.session;
    const char *const start = query.start.constData();
    const char *const end = query.end.constData();
    const char *const path = query.path.constData();
    const u32 split = query.splitType;
    const ThresholdBlock thresholds(query.thresholds);
    switch (kind) {
    case Kind::ValueTypes:
        return cvdb_api_statreader_list_valuetypes(h, s);
    case Kind::Fields:
        return cvdb_api_statreader_list_fields(h, s);
    case Kind::ChannelFields:
        return cvdb_api_statreader_list_channel_fields(h, s);
    case Kind::NatFields:
        return cvdb_api_statreader_list_nat_fields(h, s);
    case Kind::List:
        return cvdb_api_statreader_list(h, s, start, end, path, split, 0, thresholds.block());
    case Kind::LimitedList:
        return cvdb_api_statreader_list_max(h, s, start, end, path, split, query.maxResult,
                                            query.sortOrder, 0, thresholds.block());
    case Kind::MergedList:
        return mergedListRequest(h, s, query);
    case Kind::RecursiveList:
        return cvdb_api_statreader_recursive_list_2(h, s, start, end, path, split, query.depth,
                                                    0);
    case Kind::Item:
        return cvdb_api_statreader_transfer_get(h, s, start, end, path, split, 0);
    case Kind::DurationList:
        return cvdb_api_statreader_list_duration(h, s, start, end, path, split,
                                                 thresholds.block());
    case Kind::Graph:
        return cvdb_api_statreader_graph(h, s, start, end, path, split, query.numValues,
                                         query.graphMode, 0, query.usage, 0);
    case Kind::SubscriberCount:
        return cvdb_api_statreader_subscriber_count(h, s, start, end, path, split);
    case Kind::SubscriberCountList:
        return cvdb_api_statreader_subscriber_count_list(h, s, start, end, path, split);
    case Kind::SubscriberCountGraph:
        return cvdb_api_statreader_subscriber_count_graph(h, s, start, end, path, split,
                                                          query.numValues);
    case Kind::SubItemCount:
        return cvdb_api_statreader_subitem_count(h, s, start, end, path, split);
    case Kind::SubItemCountList:
        return cvdb_api_statreader_subitem_count_list(h, s, start, end, path, split);
    }
    return 0;
}

// --- What the client's readers make of the data replies ---

TestModel::ListNode modelNode(const cvdb_api_statreader_list_node_t *node)
{
    TestModel::ListNode result;
    result.name = node->name;
    result.parent = node->parent;
    result.depth = node->depth;
    result.flags = node->flags;
    result.splitType = node->split_type;
    result.wordB = node->word_b;
    result.valueMask = node->value_mask;
    result.extraMask = node->extra_value_mask;
    result.filterMask = node->filter_mask;
    result.filterMaskAlt = node->filter_mask_alt;
    for (int k = 0; k < node->num_values + node->num_extra_values; ++k)
        result.values.append(node->values[k]);
    return result;
}

TestModel::SubItemCounts modelCounts(u32 mask, const u32 *counts)
{
    TestModel::SubItemCounts result;
    result.mask = mask;
    for (uint k = 0; k < qPopulationCount(mask & 0x1fffffffu); ++k)
        result.counts.append(counts[k]);
    return result;
}

QByteArray describeClient(const cvdb_api_statreader_list_node_t *node)
{
    return describe(modelNode(node), node->num_values);
}

QByteArray describeClient(const cvdb_api_statreader_list_duration_node_t *node)
{
    return describe(TestModel::DurationNode { node->name, node->split_type, node->word_b,
                                              node->word_c, node->duration });
}

QByteArray describeClient(const cvdb_api_statreader_subscriber_count_listnode_t *node)
{
    return describe(TestModel::SubscriberNode { node->name, node->split_type, node->word_b,
                                                node->subscriber_count });
}

QByteArray describeClient(const cvdb_api_statreader_subscriber_count_graphnode_t *node)
{
    return describe(TestModel::SubscriberPoint { node->timestamp, node->subscriber_count });
}

QByteArray describeClient(const cvdb_api_statreader_subitem_node_t *node)
{
    return describe(TestModel::SubItemNode { node->name, node->split_type, node->word_b,
                                             modelCounts(node->value_mask, node->counts) });
}

QByteArray describeClient(const cvdb_api_statistics_valuetype_t *type)
{
    return describe(TestModel::ValueType { type->id, type->flags, type->name, type->unit });
}

QByteArray describeClient(const cvdb_api_statistics_fieldnode_t *field)
{
    return describe(TestModel::Field { field->id, field->kind, field->flags, field->name });
}

// One line per node of a list that a reader made.
template<typename Node>
void appendEach(const cv_list_t *nodes, Lines *lines)
{
    for (const cv_list_t *item = nodes; item; item = item->next)
        lines->append(describeClient(static_cast<const Node *>(item->data)));
}

TestModel::ListHeader modelHeader(const cvdb_api_statreader_list_t *list)
{
    TestModel::ListHeader header;
    header.kind = list->kind;
    header.pairMask = list->pair_mask;
    for (int k = 0; k < list->pair_count; ++k)
        header.pairs.append(qMakePair(0u, list->pair_values[k]));
    return header;
}

// A list read the way the fetcher's handlers read one: the header is kept across the data
// replies, and each reply's nodes are taken and freed before the next.
template<typename Node>
void readListReplies(const QList<cvdb_api_msg_t *> &data,
                     cvdb_api_statreader_list_t *(*read)(cvdb_api_msg_t *,
                                                         cvdb_api_statreader_list_t *),
                     Lines *lines)
{
    cvdb_api_statreader_list_t *list = nullptr;
    for (cvdb_api_msg_t *reply : data) {
        const bool first = !list;
        list = read(reply, list);
        if (!list)
            return;
        if (first)
            lines->append(describe(modelHeader(list)));
        appendEach<Node>(list->nodes, lines);
        cvdb_api_statreader_result_free(list->nodes);
        list->nodes = nullptr;
    }
    cvdb_api_statreader_list_free(list);
}

// Readers that collect the nodes of every reply into one list.
template<typename Node>
void readCollected(const QList<cvdb_api_msg_t *> &data,
                   cv_list_t *(*read)(cvdb_api_msg_t *, cv_list_t *),
                   void (*release)(cv_list_t *), Lines *lines)
{
    cv_list_t *nodes = nullptr;
    for (cvdb_api_msg_t *reply : data)
        nodes = read(reply, nodes);
    appendEach<Node>(nodes, lines);
    release(nodes);
}

// The node's values, with the counts and masks its graph header holds after the last record
// (every record of the model's graphs has the same).
TestModel::GraphRecord modelRecord(const cvdb_api_statreader_graph_t *graph,
                                   const cvdb_api_statreader_graph_node_t *node)
{
    TestModel::GraphRecord record;
    record.fieldMask = graph->field_mask;
    record.vtypeMask = graph->vtype_mask;
    record.timestamp = node->timestamp;
    record.x1 = node->x1;
    record.x2 = node->x2;
    for (int k = 0; k < graph->num_ints; ++k)
        record.ints.append(node->ints[k]);
    for (int k = 0; k < graph->num_reals; ++k)
        record.reals.append(node->reals[k]);
    for (int k = 0; k < graph->num_vtype_values; ++k)
        record.vtypes.append(node->vtype_values[k]);
    return record;
}

void readGraphReplies(const QList<cvdb_api_msg_t *> &data, Lines *lines)
{
    cvdb_api_statreader_graph_t *graph = nullptr;
    for (cvdb_api_msg_t *reply : data)
        graph = cvdb_api_statreader_graph_handle(reply, graph);
    if (!graph)
        return;
    lines->append(describeGraphHeader(graph->node_total, graph->header_a, graph->header_b,
                                      graph->usage_count));
    for (const cv_list_t *item = graph->nodes; item; item = item->next) {
        const auto *node = static_cast<const cvdb_api_statreader_graph_node_t *>(item->data);
        lines->append(describe(modelRecord(graph, node)));
    }
    lines->append(describeUsage(QByteArray(reinterpret_cast<const char *>(graph->usage_bm),
                                           int(graph->usage_received))));
    cvdb_api_statreader_graph_free(graph);
}

void readSubscriberGraphReplies(const QList<cvdb_api_msg_t *> &data, Lines *lines)
{
    cvdb_api_statreader_graph_t *graph = nullptr;
    for (cvdb_api_msg_t *reply : data)
        graph = cvdb_api_statreader_subscriber_count_graph_handle(reply, graph);
    if (!graph)
        return;
    lines->append("points " + QByteArray::number(graph->node_total));
    appendEach<cvdb_api_statreader_subscriber_count_graphnode_t>(graph->nodes, lines);
    cvdb_api_statreader_graph_free(graph);
}

void appendClientFields(cvdb_api_statistics_fields_t *fields, Lines *lines)
{
    if (!fields)
        return;
    lines->append(describeFieldCounts(fields->total_count, fields->graph_count));
    appendEach<cvdb_api_statistics_fieldnode_t>(fields->fields, lines);
    cvdb_api_statistics_fields_free(fields);
}

Lines readAnswer(Kind kind, const QList<cvdb_api_msg_t *> &data)
{
    using ListNode = cvdb_api_statreader_list_node_t;
    Lines lines;
    if (data.isEmpty())
        return lines;
    cvdb_api_msg_t *const first = data.first();
    switch (kind) {
    case Kind::ValueTypes: {
        cv_list_t *types = cvdb_api_statreader_list_valuetypes_handle(first);
        appendEach<cvdb_api_statistics_valuetype_t>(types, &lines);
        cvdb_api_statreader_result_free(types);
        break;
    }
    case Kind::Fields:
        appendClientFields(cvdb_api_statreader_list_fields_handle(first), &lines);
        break;
    case Kind::ChannelFields:
        appendClientFields(cvdb_api_statreader_list_channel_fields_handle(first), &lines);
        break;
    case Kind::NatFields:
        appendClientFields(cvdb_api_statreader_list_nat_fields_handle(first), &lines);
        break;
    case Kind::List:
    case Kind::MergedList:
        readListReplies<ListNode>(data, cvdb_api_statreader_list_handle, &lines);
        break;
    case Kind::LimitedList:
        readListReplies<ListNode>(data, cvdb_api_statreader_list_max_handle, &lines);
        break;
    case Kind::RecursiveList:
        readCollected<ListNode>(data, cvdb_api_statreader_recursive_list_handle,
                                cvdb_api_statreader_list_nodes_free, &lines);
        break;
    case Kind::Item:
        if (ListNode *node = cvdb_api_statreader_transfer_get_handle(first)) {
            lines.append(describeClient(node));
            cv_free(node);
        }
        break;
    case Kind::DurationList:
        readListReplies<cvdb_api_statreader_list_duration_node_t>(
                data, cvdb_api_statreader_list_duration_handle, &lines);
        break;
    case Kind::Graph:
        readGraphReplies(data, &lines);
        break;
    case Kind::SubscriberCount:
        lines.append(describe(cvdb_api_statreader_subscriber_count_handle(first)));
        break;
    case Kind::SubscriberCountList:
        readCollected<cvdb_api_statreader_subscriber_count_listnode_t>(
                data, cvdb_api_statreader_subscriber_count_list_handle,
                cvdb_api_statreader_result_free, &lines);
        break;
    case Kind::SubscriberCountGraph:
        readSubscriberGraphReplies(data, &lines);
        break;
    case Kind::SubItemCount:
        if (cvdb_api_statreader_subitem_t *record =
                    cvdb_api_statreader_subitem_count_handle(first)) {
            lines.append(describe(modelCounts(record->value_mask, record->counts)));
            cvdb_api_statreader_subitem_count_free(record);
        }
        break;
    case Kind::SubItemCountList:
        readCollected<cvdb_api_statreader_subitem_node_t>(
                data, cvdb_api_statreader_subitem_count_list_handle,
                cvdb_api_statreader_result_free, &lines);
        break;
    }
    return lines;
}

// --- Rows ---

Query query(const QByteArray &path, quint16 splitType)
{
    return TestModel::makeQuery(path, splitType);
}

// Limits on total fields, one pair per entry (the fetcher's block may hold more pairs than its
// mask has bits, for threshold fields it does not know).
Query withThresholds(Query q, quint32 mask, const QVector<float> &minimums,
                     const QVector<float> &maximums)
{
    q.thresholds.fieldMask = mask;
    q.thresholds.minimums = minimums;
    q.thresholds.maximums = maximums;
    return q;
}

Query limited(Query q, quint32 maxResult, quint32 sortOrder)
{
    q.maxResult = maxResult;
    q.sortOrder = sortOrder;
    return q;
}

Query merged(const QVector<QByteArray> &paths, quint8 operand, quint8 withData)
{
    Query q = query(QByteArray(), 0);
    q.paths = paths;
    q.operand = operand;
    q.withData = withData;
    return q;
}

Query recursive(Query q, quint8 depth)
{
    q.depth = depth;
    return q;
}

Query graph(Query q, quint32 numValues, quint8 mode, quint8 usage)
{
    q.numValues = numValues;
    q.graphMode = mode;
    q.usage = usage;
    return q;
}

Query period(Query q, const QByteArray &start, const QByteArray &end)
{
    q.start = start;
    q.end = end;
    return q;
}

// Frees a command's replies however the test ends.
struct Replies
{
    QList<cvdb_api_msg_t *> all;
    ~Replies() { PollClient::freeAll(all); }
};

} // namespace

Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(TestModel::Query)

class tst_cvdb_api_statistics_endtoend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void request_data();
    void request();

private:
    // The server for the rows of one reply size (0: unlimited), started when the size changes.
    bool serveWithReplySize(int replySize);
    // The frame log's lines since offset that note a malformed request.
    QByteArray malformedLines(qint64 offset) const;

    std::unique_ptr<TestServerProcess> m_server;
    int m_replySize = -1;
    QString m_frameLog;
    QTemporaryDir m_dir;
    const TestModel::Model m_model { seed };
};

void tst_cvdb_api_statistics_endtoend::initTestCase()
{
    QVERIFY(cv_init(0));
    QVERIFY(verndal_random_open());
    QVERIFY(m_dir.isValid());
}

void tst_cvdb_api_statistics_endtoend::cleanupTestCase()
{
    if (m_server)
        QVERIFY2(m_server->stop(), qPrintable(m_server->errorString()));
}

bool tst_cvdb_api_statistics_endtoend::serveWithReplySize(int replySize)
{
    if (m_server && m_replySize == replySize)
        return true;
    if (m_server && !m_server->stop()) {
        qWarning("%s", qPrintable(m_server->errorString()));
        return false;
    }
    m_frameLog = m_dir.filePath(QStringLiteral("frames-%1.log").arg(replySize));
    QStringList arguments = { QStringLiteral("--seed=%1").arg(seed),
                              QStringLiteral("--frame-log=") + m_frameLog };
    if (replySize > 0)
        arguments << QStringLiteral("--scenario=reply-size=%1").arg(replySize);
    m_server = std::make_unique<TestServerProcess>(QString::fromLatin1(address));
    m_replySize = replySize;
    if (!m_server->start(arguments)) {
        qWarning("%s", qPrintable(m_server->errorString()));
        m_server.reset();
        return false;
    }
    return true;
}

QByteArray tst_cvdb_api_statistics_endtoend::malformedLines(qint64 offset) const
{
    QFile log(m_frameLog);
    if (!log.open(QIODevice::ReadOnly) || !log.seek(offset))
        return "no frame log " + m_frameLog.toLocal8Bit();
    QByteArray found;
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (line.contains(" malformed "))
            found += line + '\n';
    }
    return found;
}

void tst_cvdb_api_statistics_endtoend::request_data()
{
    using namespace TestModel;
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Query>("query");
    QTest::addColumn<int>("replySize");

    const QByteArray sales = "/Sales?Group/";
    const QByteArray lab = "/Lab?Group/";
    const QByteArray subscribers = "/Subscribers?Group/";
    const QVector<QByteArray> webAndMail = { "/Sales?Group/Web?Host/",
                                             "/Sales?Group/Mail?Host/" };
    const Query none = query(QByteArray(), 0);

    QTest::newRow("value types") << Kind::ValueTypes << none << 0;
    QTest::newRow("statistics fields") << Kind::Fields << none << 0;
    QTest::newRow("channel fields") << Kind::ChannelFields << none << 0;
    QTest::newRow("NAT fields") << Kind::NatFields << none << 0;
    QTest::newRow("list /Lab?Group/, limits on bytes in and packets in")
            << Kind::List
            << withThresholds(query(lab, GroupType), 0x5, { 200000, 100000 }, { 900000, 0 })
            << 0;
    QTest::newRow("list /Lab?Group/, a limit pair beyond the mask")
            << Kind::List
            << withThresholds(query(lab, GroupType), 0x2, { 300000, 1 }, { 0, 2 }) << 0;
    QTest::newRow("list /Nat?NatPool/, NAT limit")
            << Kind::List
            << withThresholds(query("/Nat?NatPool/", NatPoolType), 1u << 8, { 600000 }, { 0 })
            << 0;
    QTest::newRow("totals graph /Links?ChannelGroup/")
            << Kind::List << query("/Links?ChannelGroup/", ChannelGroupType) << 0;
    QTest::newRow("limited list /Lab?Group/, 2 largest")
            << Kind::LimitedList << limited(query(lab, GroupType), 2, 0) << 0;
    QTest::newRow("limited list /Lab?Group/, 3 smallest, limits")
            << Kind::LimitedList
            << limited(withThresholds(query(lab, GroupType), 0x1, { 100000 }, { 0 }), 3,
                       0xffffffffu)
            << 0;
    QTest::newRow("merged list, 3 paths, or")
            << Kind::MergedList
            << merged(webAndMail + QVector<QByteArray> { "/Lab?Group/Web?Host/" }, 0, 1) << 0;
    QTest::newRow("merged list, 2 paths, and, without data")
            << Kind::MergedList << merged(webAndMail, 1, 0) << 0;
    QTest::newRow("recursive list /, depth 2")
            << Kind::RecursiveList << recursive(query("/", 0), 2) << 0;
    QTest::newRow("item /Lab?Group/O'Brien?Host/")
            << Kind::Item << query("/Lab?Group/O'Brien?Host/", HostType) << 0;
    QTest::newRow("duration list /Lab?Group/, limits")
            << Kind::DurationList
            << withThresholds(query(lab, GroupType), 0x9, { 50000, 0 }, { 0, 800000 }) << 0;
    QTest::newRow("graph Wide, 48 values, size, usage")
            << Kind::Graph << graph(query("/Lab?Group/Wide?Host/", HostType), 48, 1, 1) << 0;
    QTest::newRow("graph Gaps, a week, speed")
            << Kind::Graph
            << graph(period(query("/Lab?Group/Gaps?Host/", HostType), "2024-03-01",
                            "2024-03-07"), 28, 2, 0)
            << 0;
    QTest::newRow("graph /Sales?Group/, value types, speed")
            << Kind::Graph << graph(query(sales, GroupType), 96, 2, 1) << 0;
    QTest::newRow("subscriber count /Subscribers?Group/")
            << Kind::SubscriberCount << query(subscribers, 0) << 0;
    QTest::newRow("subscriber count list /Subscribers?Group/")
            << Kind::SubscriberCountList << query(subscribers, GroupType) << 0;
    QTest::newRow("subscriber count graph alice, 24 values")
            << Kind::SubscriberCountGraph
            << graph(query(subscribers + "alice?Subscriber/", SubscriberType), 24, 2, 0) << 0;
    QTest::newRow("sub-item count /Sales?Group/")
            << Kind::SubItemCount << query(sales, GroupType) << 0;
    QTest::newRow("sub-item count list /")
            << Kind::SubItemCountList << query("/", 0) << 0;

    // Small data replies: headers, records and the usage bitmap spread over several.
    QTest::newRow("list /Lab?Group/, replies of 48 bytes")
            << Kind::List
            << withThresholds(query(lab, GroupType), 0x5, { 200000, 100000 }, { 900000, 0 })
            << 48;
    QTest::newRow("limited list /Lab?Group/, replies of 48 bytes")
            << Kind::LimitedList << limited(query(lab, GroupType), 2, 0) << 48;
    QTest::newRow("merged list, replies of 48 bytes")
            << Kind::MergedList
            << merged(webAndMail + QVector<QByteArray> { "/Lab?Group/Web?Host/" }, 0, 1) << 48;
    QTest::newRow("recursive list /, depth 3, replies of 48 bytes")
            << Kind::RecursiveList << recursive(query("/", 0), 3) << 48;
    QTest::newRow("duration list /Lab?Group/, replies of 48 bytes")
            << Kind::DurationList << query(lab, GroupType) << 48;
    QTest::newRow("graph Quiet, 289 values, usage, replies of 48 bytes")
            << Kind::Graph
            << graph(period(query("/Lab?Group/Quiet?Host/", HostType), "2024-03-01 00:00",
                            "2024-03-02 00:00"), 289, 2, 1)
            << 48;
    QTest::newRow("subscriber count list /Subscribers?Group/, replies of 48 bytes")
            << Kind::SubscriberCountList << query(subscribers, GroupType) << 48;
    QTest::newRow("subscriber count graph alice, replies of 48 bytes")
            << Kind::SubscriberCountGraph
            << graph(query(subscribers + "alice?Subscriber/", SubscriberType), 96, 2, 0) << 48;
    QTest::newRow("sub-item count list /, replies of 48 bytes")
            << Kind::SubItemCountList << query("/", 0) << 48;
}

void tst_cvdb_api_statistics_endtoend::request()
{
    QFETCH(Kind, kind);
    QFETCH(Query, query);
    QFETCH(int, replySize);

    QByteArray error;
    const Lines expected = expectedAnswer(kind, m_model, query, &error);
    QVERIFY2(error.isEmpty(), error.constData());
    QVERIFY(!expected.isEmpty());
    if (query.thresholds.fieldMask) {
        // The limits must matter, or the row would not show that they arrived.
        Query open = query;
        open.thresholds = TestModel::Thresholds();
        QVERIFY(expectedAnswer(kind, m_model, open, &error).size() > expected.size());
        QVERIFY(expected.size() > 1);
    }

    QVERIFY(serveWithReplySize(replySize));
    const qint64 logOffset = QFileInfo(m_frameLog).size();
    PollClient c;
    QCOMPARE(c.connectTo(address), 1);
    QVERIFY(c.logIn());
    QVERIFY(c.openSession(5));
    ReportLog reports;
    cvdb_api_handle_set_error_callback(c.handle, &ReportLog::callback, &reports);

    const cvdb_api_msg_cid_t cid = sendRequest(c, kind, query);
    QVERIFY(cid != 0);
    Replies replies;
    replies.all = c.untilDone(cid);
    QVERIFY(!replies.all.isEmpty());
    cvdb_api_msg_t *const last = replies.all.last();
    QVERIFY2(cvdb_api_msg_type(last) == CVDB_API_MSG_TYPE_OK,
             cvdb_api_msg_type(last) == CVDB_API_MSG_TYPE_ERROR ? cvdb_api_msg_reason(last)
                                                                : "no ok reply");
    QList<cvdb_api_msg_t *> data = replies.all.mid(0, replies.all.size() - 1);
    QVERIFY(!data.isEmpty());
    for (cvdb_api_msg_t *reply : qAsConst(data)) {
        QCOMPARE(cvdb_api_msg_type(reply), u32(CVDB_API_MSG_TYPE_DATA));
        QCOMPARE(cvdb_api_msg_cid(reply), cid);
    }
    if (replySize > 0)
        QVERIFY2(data.size() > 1, "the answer came in one data reply");

    QCOMPARE(readAnswer(kind, data), expected);
    QVERIFY2(reports.reports.isEmpty(), reports.reports.join(", ").constData());
    const QByteArray malformed = malformedLines(logOffset);
    QVERIFY2(malformed.isEmpty(), malformed.constData());
}

QTEST_GUILESS_MAIN(tst_cvdb_api_statistics_endtoend)
#include "tst_cvdb_api_statistics_endtoend.moc"
