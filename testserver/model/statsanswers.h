#ifndef TESTMODEL_STATSANSWERS_H
#define TESTMODEL_STATSANSWERS_H

// What cvdb-testserver answers to each statistics request, computed from its model. Header-only:
// the server encodes these answers, and tests compute the same ones to know what a client must
// receive (testserver/README.md, "Statistics model").

#include "statsvalues.h"

#include <QHash>
#include <QPair>
#include <QVector>

#include <algorithm>

namespace TestModel {

// Limits on total fields: one minimum and maximum per set bit of fieldMask, in bit order.
struct Thresholds
{
    quint32 fieldMask = 0;
    QVector<float> minimums;
    QVector<float> maximums;
};

// The fields of a statistics request, whatever its kind; each kind reads those it carries.
struct Query
{
    QByteArray start;
    QByteArray end;
    QByteArray path;
    QVector<QByteArray> paths;  // merged list
    quint16 splitType = 0;
    Thresholds thresholds;
    quint32 maxResult = 0;      // limited list
    quint32 sortOrder = 0;      // limited list: 0 descending, anything else ascending
    quint32 numValues = 0;      // graphs
    quint8 graphMode = 2;       // 1 size, anything else speed
    quint8 usage = 0;
    quint8 depth = 1;           // recursive list
    quint8 operand = 1;         // merged list: 1 "and", 0 "or"
    quint8 withData = 1;        // merged list
    bool natStatistics = true;  // false on a server that has no NAT family (14.x)
    // The fields of the requests that the server reads but does not answer.
    quint8 byte = 0;
    quint32 word = 0;
    QByteArray text;
};

// A node of the list kinds, the recursive list and the item.
struct ListNode
{
    QByteArray name;
    QByteArray parent;          // recursive list: the parent's name
    quint8 depth = 0;           // recursive list: 1 for a child of the listed object
    quint16 flags = 0;          // HasChildren
    quint16 splitType = 0;      // the node's own object type
    quint16 wordB = 0;          // the node's level in the tree
    quint32 valueMask = 0;
    quint32 extraMask = 0;
    quint32 filterMask = 0;     // limited list: the fields the node ranks for
    quint32 filterMaskAlt = 0;  // limited list: the value-type bits the node ranks for
    QVector<quint64> values;    // the fields of valueMask, then the value types of extraMask
};

enum : quint16 {
    HasChildren = 2,
};

// The opening of a list or duration-list answer: one pair [field id][children of the listed
// object] per threshold field.
struct ListHeader
{
    quint8 kind = 0;            // 1 when the nodes carry rank masks
    quint32 pairMask = 0;
    QVector<QPair<quint32, quint32>> pairs;
};

struct DurationNode
{
    QByteArray name;
    quint16 splitType = 0;
    quint16 wordB = 0;          // the node's level
    quint16 wordC = 0;          // its number of children, at most 0xffff
    quint64 duration = 0;
};

struct SubscriberNode
{
    QByteArray name;
    quint16 splitType = 0;
    quint16 wordB = 0;          // the node's level
    quint32 count = 0;
};

struct SubscriberPoint
{
    quint32 timestamp = 0;
    quint32 count = 0;
};

// Children per value type: one count per set bit of mask (bits 0 to 28), in bit order.
struct SubItemCounts
{
    quint32 mask = 0;
    QVector<quint32> counts;
};

struct SubItemNode
{
    QByteArray name;
    quint16 splitType = 0;
    quint16 wordB = 0;          // the node's level
    SubItemCounts counts;
};

// The period, object and family a request names, once they are checked.
struct Target
{
    Period period;
    Object object;
    quint16 splitType = 0;
    Family family = StatisticsFamily;
};

inline bool resolvePath(const Model &model, const QByteArray &path, Object *object,
                        QByteArray *error)
{
    *object = model.object(model.tree().find(path));
    if (!object->isValid())
        *error = "No such path \"" + path + '"';
    return object->isValid();
}

inline bool resolveTarget(const Model &model, const Query &query, Target *target,
                          QByteArray *error)
{
    if (!parsePeriod(query.start, query.end, &target->period, error)
        || !resolvePath(model, query.path, &target->object, error))
        return false;
    if (query.splitType != 0 && !valueType(query.splitType)) {
        *error = "Unknown split type " + QByteArray::number(query.splitType);
        return false;
    }
    target->splitType = query.splitType;
    target->family = familyOf(query.splitType, query.natStatistics);
    return true;
}

inline bool checkThresholds(const Thresholds &thresholds, Family family, QByteArray *error)
{
    const quint32 unknown = thresholds.fieldMask & ~totalFieldMask(family);
    if (unknown != 0) {
        *error = "Unknown threshold field 0x" + QByteArray::number(unknown & (~unknown + 1), 16);
        return false;
    }
    return true;
}

// A field a node does not carry counts as 0; a maximum of 0 sets no upper limit.
inline bool passesThresholds(const Model &model, const Object &object, const Target &target,
                             const Thresholds &thresholds)
{
    const quint32 carried = model.totalFields(object, target.family);
    int pair = 0;
    for (int bit = 0; bit < 32; ++bit) {
        if (!(thresholds.fieldMask & (1u << bit)))
            continue;
        const double value = (carried & (1u << bit))
                ? double(model.total(object, target.family, bit, target.period)) : 0.0;
        const double minimum = thresholds.minimums.value(pair);
        const double maximum = thresholds.maximums.value(pair);
        ++pair;
        if (!(value >= minimum && (maximum == 0 || value <= maximum)))
            return false;
    }
    return true;
}

// A child of the listed object (or a descendant) as a list node, with its values unless
// withValues is false.
inline ListNode listNode(const Model &model, const Object &object, Family family,
                         const Period &period, bool withValues = true)
{
    const Tree &tree = model.tree();
    ListNode node;
    node.name = tree.name(object.id);
    node.splitType = tree.type(object.id);
    node.flags = tree.childCount(object.id) > 0 ? HasChildren : 0;
    node.wordB = quint16(tree.level(object.id));
    if (!withValues)
        return node;
    node.valueMask = model.totalFields(object, family);
    node.extraMask = model.valueTypeBits(object);
    node.values.reserve(qPopulationCount(node.valueMask) + qPopulationCount(node.extraMask));
    for (int bit = 0; bit < 32; ++bit) {
        if (node.valueMask & (1u << bit))
            node.values.append(model.total(object, family, bit, period));
    }
    for (int bit = 0; bit < 32; ++bit) {
        if (node.extraMask & (1u << bit))
            node.values.append(model.valueTypeValue(object, bit, period));
    }
    return node;
}

// Walks the children of a request's object in tree order.
class ChildWalk
{
public:
    ChildWalk(const Model &model, const Query &query)
        : m_model(&model)
    {
        m_ok = resolveTarget(model, query, &m_target, &m_error);
    }

    bool ok() const { return m_ok; }
    QByteArray error() const { return m_error; }
    const Target &target() const { return m_target; }
    const Model &model() const { return *m_model; }
    int childCount() const { return m_ok ? m_model->tree().childCount(m_target.object.id) : 0; }

protected:
    // The next child's index and object; false after the last.
    bool nextChild(int *index, Object *child)
    {
        if (m_next >= childCount())
            return false;
        *index = m_next++;
        *child = m_model->child(m_target.object, *index);
        return true;
    }

    // The next child, with its name, type and level in the node.
    template<typename Node>
    bool nextNamed(Object *child, Node *node)
    {
        int index = 0;
        if (!nextChild(&index, child))
            return false;
        const Tree &tree = m_model->tree();
        node->name = tree.name(child->id);
        node->splitType = tree.type(child->id);
        node->wordB = quint16(tree.level(child->id));
        return true;
    }

    void fail(const QByteArray &error)
    {
        m_ok = false;
        m_error = error;
    }

private:
    const Model *m_model;
    Target m_target;
    bool m_ok = false;
    QByteArray m_error;
    int m_next = 0;
};

inline ListHeader thresholdHeader(const Thresholds &thresholds, int children)
{
    ListHeader header;
    header.pairMask = thresholds.fieldMask;
    for (int bit = 0; bit < 32; ++bit) {
        if (thresholds.fieldMask & (1u << bit))
            header.pairs.append(qMakePair(1u << bit, quint32(children)));
    }
    return header;
}

// The children of the path that pass the thresholds (list 0x19a02, the star list and the
// totals graph). Limited (0x19a06): of those, the ones among the first maxResult for some field
// or value type, by value in the sort order, ties in tree order; each with the rank masks.
class ListAnswer : public ChildWalk
{
public:
    using Node = ListNode;

    ListAnswer(const Model &model, const Query &query, bool limited)
        : ChildWalk(model, query), m_query(query), m_limited(limited)
    {
        QByteArray error;
        if (ok() && !checkThresholds(query.thresholds, target().family, &error))
            fail(error);
        if (ok() && limited)
            rank();
    }

    ListHeader header() const
    {
        ListHeader header = thresholdHeader(m_query.thresholds, childCount());
        header.kind = m_limited ? 1 : 0;
        return header;
    }

    bool next(ListNode *node)
    {
        int index = 0;
        Object child;
        while (nextChild(&index, &child)) {
            if (m_limited && m_filter[index] == 0 && m_filterAlt[index] == 0)
                continue;
            if (!m_limited
                && !passesThresholds(model(), child, target(), m_query.thresholds))
                continue;
            *node = listNode(model(), child, target().family, target().period);
            if (m_limited) {
                node->filterMask = m_filter[index];
                node->filterMaskAlt = m_filterAlt[index];
            }
            return true;
        }
        return false;
    }

private:
    void rank()
    {
        const int n = childCount();
        m_filter.fill(0, n);
        m_filterAlt.fill(0, n);
        QVector<Object> passing;
        QVector<int> indexes;
        for (int k = 0; k < n; ++k) {
            const Object child = model().child(target().object, k);
            if (passesThresholds(model(), child, target(), m_query.thresholds)) {
                passing.append(child);
                indexes.append(k);
            }
        }
        const Family family = target().family;
        const Period period = target().period;
        for (int bit = 0; bit < 32; ++bit) {
            rankBy(passing, indexes, 1u << bit, &m_filter, [&](const Object &child) {
                return model().totalFields(child, family) & (1u << bit);
            }, [&](const Object &child) { return model().total(child, family, bit, period); });
            rankBy(passing, indexes, 1u << bit, &m_filterAlt, [&](const Object &child) {
                return model().valueTypeBits(child) & (1u << bit);
            }, [&](const Object &child) { return model().valueTypeValue(child, bit, period); });
        }
    }

    template<typename Carries, typename ValueOf>
    void rankBy(const QVector<Object> &passing, const QVector<int> &indexes, quint32 bit,
                QVector<quint32> *masks, Carries carries, ValueOf valueOf)
    {
        QVector<QPair<quint64, int>> ranked;
        for (int k = 0; k < passing.size(); ++k) {
            if (carries(passing[k]))
                ranked.append(qMakePair(valueOf(passing[k]), indexes[k]));
        }
        const bool ascending = m_query.sortOrder != 0;
        const int kept = int(qMin<quint32>(m_query.maxResult, quint32(ranked.size())));
        std::partial_sort(ranked.begin(), ranked.begin() + kept, ranked.end(),
                          [ascending](const QPair<quint64, int> &a,
                                      const QPair<quint64, int> &b) {
                              if (a.first != b.first)
                                  return ascending ? a.first < b.first : a.first > b.first;
                              return a.second < b.second;
                          });
        for (int k = 0; k < kept; ++k)
            (*masks)[ranked[k].second] |= bit;
    }

    Query m_query;
    bool m_limited;
    QVector<quint32> m_filter;
    QVector<quint32> m_filterAlt;
};

// The descendants of the path down to `depth` levels, parents before their children.
class RecursiveAnswer
{
public:
    using Node = ListNode;

    RecursiveAnswer(const Model &model, const Query &query)
        : m_model(&model), m_depth(query.depth)
    {
        m_ok = resolveTarget(model, query, &m_target, &m_error);
        if (m_ok && m_depth > 0)
            m_stack.append(qMakePair(m_target.object, 0));
    }

    bool ok() const { return m_ok; }
    QByteArray error() const { return m_error; }

    bool next(ListNode *node)
    {
        const Tree &tree = m_model->tree();
        while (!m_stack.isEmpty()) {
            QPair<Object, int> &top = m_stack.last();
            if (top.second >= tree.childCount(top.first.id)) {
                m_stack.removeLast();
                continue;
            }
            const Object parent = top.first;
            const Object child = m_model->child(parent, top.second++);
            const int depth = m_stack.size();
            if (depth < m_depth)
                m_stack.append(qMakePair(child, 0));
            *node = listNode(*m_model, child, m_target.family, m_target.period);
            node->parent = tree.name(parent.id);
            node->depth = quint8(depth);
            return true;
        }
        return false;
    }

private:
    const Model *m_model;
    int m_depth;
    Target m_target;
    bool m_ok = false;
    QByteArray m_error;
    QVector<QPair<Object, int>> m_stack;    // object, index of its next child
};

// The children of several paths, matched by name and type: with operand 1 those under every
// path (in the first path's order), else those under any (in order of first appearance).
// Values are the statistics family's, summed over the paths; without data the nodes carry none.
class MergedAnswer
{
public:
    using Node = ListNode;

    MergedAnswer(const Model &model, const Query &query)
        : m_model(&model), m_withData(query.withData != 0)
    {
        m_ok = merge(query);
    }

    bool ok() const { return m_ok; }
    QByteArray error() const { return m_error; }

    ListHeader header() const { return ListHeader(); }

    bool next(ListNode *node)
    {
        if (m_next >= m_groups.size())
            return false;
        const QVector<int> &group = m_groups[m_next++];
        const Object first = m_model->object(group.first());
        *node = listNode(*m_model, first, StatisticsFamily, m_period, false);
        if (!m_withData)
            return true;
        QVector<quint64> totals(32, 0);
        QVector<quint64> byValueType(32, 0);
        for (int id : group) {
            const ListNode part = listNode(*m_model, m_model->object(id), StatisticsFamily,
                                           m_period);
            node->valueMask |= part.valueMask;
            node->extraMask |= part.extraMask;
            node->flags |= part.flags;
            const int index = addByBit(part.valueMask, part.values, 0, &totals);
            addByBit(part.extraMask, part.values, index, &byValueType);
        }
        for (int bit = 0; bit < 32; ++bit) {
            if (node->valueMask & (1u << bit))
                node->values.append(totals[bit]);
        }
        for (int bit = 0; bit < 32; ++bit) {
            if (node->extraMask & (1u << bit))
                node->values.append(byValueType[bit]);
        }
        return true;
    }

private:
    bool merge(const Query &query)
    {
        if (query.paths.isEmpty()) {
            m_error = "Merged list without paths";
            return false;
        }
        if (!parsePeriod(query.start, query.end, &m_period, &m_error))
            return false;
        const Tree &tree = m_model->tree();
        QHash<QPair<QByteArray, quint16>, int> groupOf;
        for (int p = 0; p < query.paths.size(); ++p) {
            Object object;
            if (!resolvePath(*m_model, query.paths[p], &object, &m_error))
                return false;
            for (int k = 0; k < tree.childCount(object.id); ++k) {
                const int child = tree.child(object.id, k);
                const auto key = qMakePair(tree.name(child), tree.type(child));
                auto found = groupOf.constFind(key);
                if (found == groupOf.constEnd()) {
                    groupOf.insert(key, m_groups.size());
                    m_groups.append(QVector<int> { child });
                    m_pathsSeen.append(0);
                } else if (!(m_pathsSeen[*found] & pathBit(p))) {
                    m_groups[*found].append(child);
                }
                m_pathsSeen[groupOf.value(key)] |= pathBit(p);
            }
        }
        if (query.operand == 1)
            keepCommon(query.paths.size());
        return true;
    }

    // Paths beyond the 64th share the last bit: "and" then asks for presence under one of them.
    static quint64 pathBit(int path) { return Q_UINT64_C(1) << qMin(path, 63); }

    void keepCommon(int paths)
    {
        const quint64 all = paths >= 64 ? ~Q_UINT64_C(0) : (Q_UINT64_C(1) << paths) - 1;
        QVector<QVector<int>> kept;
        for (int g = 0; g < m_groups.size(); ++g) {
            if (m_pathsSeen[g] == all)
                kept.append(m_groups[g]);
        }
        m_groups = kept;
    }

    // Adds the values of mask's bits, taken from values at index on, to sums by bit; returns
    // the index after them.
    static int addByBit(quint32 mask, const QVector<quint64> &values, int index,
                        QVector<quint64> *sums)
    {
        for (int bit = 0; bit < 32; ++bit) {
            if (mask & (1u << bit))
                (*sums)[bit] += values.value(index++);
        }
        return index;
    }

    const Model *m_model;
    bool m_withData;
    bool m_ok = false;
    QByteArray m_error;
    Period m_period;
    QVector<QVector<int>> m_groups;     // children of the same name and type, one per path
    QVector<quint64> m_pathsSeen;       // per group: the paths it was found under
    int m_next = 0;
};

// Resolves the request's target and hands it to compute; the answers of a single record.
template<typename Compute>
bool answerTarget(const Model &model, const Query &query, QByteArray *error, Compute compute)
{
    Target target;
    if (!resolveTarget(model, query, &target, error))
        return false;
    compute(target);
    return true;
}

// The item request (0x19a05): the object itself as one node.
inline bool itemAnswer(const Model &model, const Query &query, ListNode *node, QByteArray *error)
{
    return answerTarget(model, query, error, [&](const Target &target) {
        *node = listNode(model, target.object, target.family, target.period);
    });
}

// The children that pass the thresholds, with their durations.
class DurationAnswer : public ChildWalk
{
public:
    using Node = DurationNode;

    DurationAnswer(const Model &model, const Query &query)
        : ChildWalk(model, query), m_thresholds(query.thresholds)
    {
        QByteArray error;
        if (ok() && !checkThresholds(m_thresholds, target().family, &error))
            fail(error);
    }

    ListHeader header() const { return thresholdHeader(m_thresholds, childCount()); }

    bool next(DurationNode *node)
    {
        Object child;
        while (nextNamed(&child, node)) {
            if (!passesThresholds(model(), child, target(), m_thresholds))
                continue;
            node->wordC = quint16(qMin(model().tree().childCount(child.id), 0xffff));
            node->duration = model().duration(child, target().period);
            return true;
        }
        return false;
    }

private:
    Thresholds m_thresholds;
};

class SubscriberListAnswer : public ChildWalk
{
public:
    using Node = SubscriberNode;

    using ChildWalk::ChildWalk;

    bool next(SubscriberNode *node)
    {
        Object child;
        if (!nextNamed(&child, node))
            return false;
        node->count = model().subscriberCount(child, target().period);
        return true;
    }
};

inline SubItemCounts subItemCounts(const Model &model, const Object &object)
{
    SubItemCounts counts;
    counts.mask = model.tree().childTypeBits(object.id) & 0x1fffffffu;
    for (int bit = 0; bit < 29; ++bit) {
        if (counts.mask & (1u << bit))
            counts.counts.append(quint32(model.tree().childrenOfTypeBit(object.id, bit)));
    }
    return counts;
}

class SubItemListAnswer : public ChildWalk
{
public:
    using Node = SubItemNode;

    using ChildWalk::ChildWalk;

    bool next(SubItemNode *node)
    {
        Object child;
        if (!nextNamed(&child, node))
            return false;
        node->counts = subItemCounts(model(), child);
        return true;
    }
};

// The object's subscriber count over the period (0x19a0e).
inline bool subscriberCountAnswer(const Model &model, const Query &query, quint32 *count,
                                  QByteArray *error)
{
    return answerTarget(model, query, error, [&](const Target &target) {
        *count = model.subscriberCount(target.object, target.period);
    });
}

// The object's children per value type (0x19a09); the period is checked but does not matter.
inline bool subItemCountAnswer(const Model &model, const Query &query, SubItemCounts *counts,
                               QByteArray *error)
{
    return answerTarget(model, query, error, [&](const Target &target) {
        *counts = subItemCounts(model, target.object);
    });
}

// The points of a graph series; the base of both graph kinds.
class SeriesWalk
{
public:
    SeriesWalk(const Model &model, const Query &query)
        : m_model(&model)
    {
        m_ok = resolveTarget(model, query, &m_target, &m_error)
                && graphSeries(m_target.period, query.numValues, &m_series, &m_error);
    }

    bool ok() const { return m_ok; }
    QByteArray error() const { return m_error; }
    const Series &series() const { return m_series; }
    const Target &target() const { return m_target; }
    const Model &model() const { return *m_model; }

protected:
    const Model *m_model;
    Target m_target;
    Series m_series;
    bool m_ok = false;
    QByteArray m_error;
    int m_next = 0;
};

// The object's graph (0x19a03). An object with the echo quirk repeats its first record after
// the last. With usage asked for, a bitmap of 16-bit entries follows the records: bit i % 16 of
// entry i / 16 is set when record i has data.
class GraphAnswer : public SeriesWalk
{
public:
    using Node = GraphRecord;

    GraphAnswer(const Model &model, const Query &query)
        : SeriesWalk(model, query), m_mode(query.graphMode), m_usage(query.usage != 0)
    {
    }

    quint32 total() const
    {
        const bool echo = model().tree().quirk(m_target.object.id) == EchoQuirk;
        return quint32(m_series.count + (echo && m_series.count > 0 ? 1 : 0));
    }
    // Header words: the resolution in minutes (at most 0xffff) and the mode asked for.
    quint16 headerA() const { return quint16(qMin<qint64>(m_series.resolution / 60, 0xffff)); }
    quint16 headerB() const { return m_mode; }
    quint32 usageCount() const { return m_usage ? (total() + 15) / 16 : 0; }

    bool next(GraphRecord *record)
    {
        if (m_next >= int(total()))
            return false;
        const int index = m_next < m_series.count ? m_next : 0;
        *record = model().graphRecord(m_target.object, m_target.family, m_series, index, m_mode);
        if (m_usage && record->hasData()) {
            m_bitmap.resize(int(usageCount()));
            m_bitmap[m_next / 16] |= quint16(1u << (m_next % 16));
        }
        ++m_next;
        return true;
    }

    // Complete once next() has returned every record.
    QVector<quint16> usageBitmap() const
    {
        QVector<quint16> bitmap = m_bitmap;
        bitmap.resize(int(usageCount()));
        return bitmap;
    }

private:
    quint8 m_mode;
    bool m_usage;
    QVector<quint16> m_bitmap;
};

// The object's subscriber counts over the series (0x19a10).
class SubscriberGraphAnswer : public SeriesWalk
{
public:
    using Node = SubscriberPoint;

    using SeriesWalk::SeriesWalk;

    quint32 total() const { return quint32(m_series.count); }

    bool next(SubscriberPoint *point)
    {
        if (m_next >= m_series.count)
            return false;
        const qint64 time = m_series.at(m_next++);
        point->timestamp = quint32(time);
        point->count = model().subscriberPoint(m_target.object, time);
        return true;
    }
};

// Every node an answer gives, for tests.
template<typename Answer>
QVector<typename Answer::Node> drain(Answer &answer)
{
    QVector<typename Answer::Node> nodes;
    typename Answer::Node node;
    while (answer.next(&node))
        nodes.append(node);
    return nodes;
}

} // namespace TestModel

#endif
