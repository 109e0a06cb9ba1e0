#ifndef TESTMODEL_STATSVALUES_H
#define TESTMODEL_STATSVALUES_H

// The values of cvdb-testserver's statistics model: periods, graph series and one formula per
// value. Header-only, shared by the server and the tests (testserver/README.md, "Statistics
// model", gives the same formulas in words).

#include "statstree.h"

#include <QDate>
#include <QDateTime>
#include <QVector>

#include <cmath>
#include <initializer_list>
#include <limits>

namespace TestModel {

// splitmix64's step: the golden-ratio increment, then its finaliser.
inline quint64 mix(quint64 z)
{
    z += Q_UINT64_C(0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * Q_UINT64_C(0xbf58476d1ce4e5b9);
    z = (z ^ (z >> 27)) * Q_UINT64_C(0x94d049bb133111eb);
    return z ^ (z >> 31);
}

// FNV-1a, 64 bits, over the bytes of an object's canonical path. Continued from the key of a
// path's beginning it gives the key of the whole path.
inline quint64 pathKey(const QByteArray &path, quint64 hash = Q_UINT64_C(0xcbf29ce484222325))
{
    for (char c : path) {
        hash ^= quint64(quint8(c));
        hash *= Q_UINT64_C(0x100000001b3);
    }
    return hash;
}

// The first word of every value hash says which value it is.
enum Tag : quint64 {
    TotalTag = 'T',
    ValueTypeTag = 'V',
    SubscriberTag = 'S',
    DurationTag = 'D',
    GraphTag = 'G',
    GraphValueTypeTag = 'W',
    SubscriberPointTag = 'C',
    GraphX2Tag = 'X',
};

// A request's period in seconds since 1970, UTC. A date-only end stands for the end of that
// day, the following midnight.
struct Period
{
    qint64 start = 0;
    qint64 end = 0;
};

// "yyyy-MM-dd" or "yyyy-MM-dd hh:mm", read as UTC; false for anything else.
inline bool parsePeriodTime(const QByteArray &text, bool isEnd, qint64 *seconds)
{
    if (text.size() != 10 && text.size() != 16)
        return false;
    const char *shape = "dddd-dd-dd dd:dd";
    for (int k = 0; k < text.size(); ++k) {
        const bool digitWanted = shape[k] == 'd';
        const bool isDigit = text[k] >= '0' && text[k] <= '9';
        if (digitWanted != isDigit || (!digitWanted && text[k] != shape[k]))
            return false;
    }
    const QDate date(text.mid(0, 4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt());
    const QTime time = text.size() == 16 ? QTime(text.mid(11, 2).toInt(), text.mid(14, 2).toInt())
                                         : QTime(0, 0);
    if (!date.isValid() || !time.isValid())
        return false;
    *seconds = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    if (isEnd && text.size() == 10)
        *seconds += 86400;
    return true;
}

// The largest time a graph record can carry (its time stamp is 32 bits, unsigned).
constexpr qint64 LastTime = 0xffffffffLL;

inline bool parsePeriod(const QByteArray &start, const QByteArray &end, Period *period,
                        QByteArray *error)
{
    if (!parsePeriodTime(start, false, &period->start)) {
        *error = "Invalid period start \"" + start + '"';
        return false;
    }
    if (!parsePeriodTime(end, true, &period->end)) {
        *error = "Invalid period end \"" + end + '"';
        return false;
    }
    const QByteArray both = '"' + start + "\" to \"" + end + '"';
    if (period->end < period->start) {
        *error = "Period " + both + " ends before it starts";
        return false;
    }
    if (period->start < 0 || period->end > LastTime) {
        *error = "Period " + both + " is outside 1970-01-01 to 2106-02-07";
        return false;
    }
    return true;
}

// The time stamps of a graph: count points from first, resolution seconds apart.
struct Series
{
    qint64 first = 0;
    qint64 resolution = 60;
    int count = 0;

    qint64 at(int index) const { return first + resolution * index; }
};

constexpr quint32 MaxGraphValues = 1048576;

// The resolution is the finest of 1 minute, 5 minutes, 1 hour and 1 day at which numValues
// points cover the period (else whole days, as many as needed). The points start at the
// first multiple of the resolution (since 1970, UTC) not before the period's start, and stop
// after numValues points or at the period's end, whichever comes first.
inline bool graphSeries(const Period &period, quint32 numValues, Series *series,
                        QByteArray *error)
{
    if (numValues == 0 || numValues > MaxGraphValues) {
        *error = "Invalid number of values " + QByteArray::number(numValues);
        return false;
    }
    const qint64 span = period.end - period.start;
    const qint64 n = numValues;
    series->resolution = 0;
    for (qint64 resolution : { 60, 300, 3600, 86400 }) {
        if (span <= n * resolution) {
            series->resolution = resolution;
            break;
        }
    }
    if (series->resolution == 0)
        series->resolution = 86400 * ((span + n * 86400 - 1) / (n * 86400));
    const qint64 r = series->resolution;
    series->first = (period.start + r - 1) / r * r;
    series->count = series->first > period.end
            ? 0 : int(qMin(n, (period.end - series->first) / r + 1));
    return true;
}

// One record of a graph reply.
struct GraphRecord
{
    quint32 fieldMask = 0;      // graph-field bits, with GraphX1Bit and GraphX2Bit
    quint32 vtypeMask = 0;
    quint32 timestamp = 0;
    quint64 x1 = 0;
    quint64 x2 = 0;
    QVector<qint64> ints;       // the fields of GraphIntegerBits, in bit order
    QVector<double> reals;      // every other field, in bit order
    QVector<double> vtypes;     // entry b for value-type bit b, up to the highest set bit

    // The record as a 14.x server sends it, every value a 64-bit integer: the fields in bit
    // order, then entry b for value-type bit b. Doubles lose their fraction; NaN is -1.
    QVector<qint64> integerValues() const
    {
        QVector<qint64> values;
        int nextInt = 0;
        int nextReal = 0;
        for (int bit = 0; bit < 32; ++bit) {
            const quint32 id = 1u << bit;
            if (!(fieldMask & id) || (id & (GraphX1Bit | GraphX2Bit)))
                continue;
            values.append((GraphIntegerBits & id) ? ints.value(nextInt++)
                                                  : wholeValue(reals.value(nextReal++)));
        }
        for (double value : vtypes)
            values.append(wholeValue(value));
        return values;
    }

    // The record as a 13.0 server sends it, each value as the model holds it: one value for every
    // graph field up to the highest one it carries, at the field's place (0 for a field it does
    // not carry), then entry b for value-type bit b.
    QVector<double> placedValues() const
    {
        QVector<double> values;
        const quint32 fields = fieldMask & ~(GraphX1Bit | GraphX2Bit);
        int nextInt = 0;
        int nextReal = 0;
        for (int bit = 0; bit < 32 && (fields >> bit) != 0; ++bit) {
            const quint32 id = 1u << bit;
            if (!(fields & id))
                values.append(0);
            else if (GraphIntegerBits & id)
                values.append(double(ints.value(nextInt++)));
            else
                values.append(reals.value(nextReal++));
        }
        return values + vtypes;
    }

    static qint64 wholeValue(double value)
    {
        return std::isnan(value) ? -1 : qint64(std::floor(value));
    }

    // A value of zero or more among those a client stores (NaN does not count).
    bool hasData() const
    {
        for (qint64 value : ints) {
            if (value >= 0)
                return true;
        }
        for (double value : reals) {
            if (value >= 0)
                return true;
        }
        for (int bit = 0; bit < vtypes.size(); ++bit) {
            if ((vtypeMask & (1u << bit)) && vtypes[bit] >= 0)
                return true;
        }
        return false;
    }
};

// An object of the tree with the key its values are hashed with.
struct Object
{
    int id = -1;
    quint64 key = 0;

    bool isValid() const { return id >= 0; }
};

// The statistics model of one server: its seed and tree, and the value formulas.
class Model
{
public:
    explicit Model(quint64 seed = 0, int bulk = 0)
        : m_seed(seed), m_tree(bulk)
    {
    }

    quint64 seed() const { return m_seed; }
    const Tree &tree() const { return m_tree; }

    Object object(int id) const
    {
        return m_tree.isValid(id) ? Object { id, pathKey(m_tree.path(id)) } : Object();
    }

    // A child of an object, its key continued from its parent's.
    Object child(const Object &parent, int index) const
    {
        const int id = m_tree.child(parent.id, index);
        return Object { id, pathKey(m_tree.element(id), parent.key) };
    }

    // mix(seed), then for each word w: mix(previous ^ w).
    quint64 hash(std::initializer_list<quint64> words) const
    {
        quint64 x = mix(m_seed);
        for (quint64 word : words)
            x = mix(x ^ word);
        return x;
    }

    // The total fields an object carries in a family: all, or the first four of the list.
    quint32 totalFields(const Object &object, Family family) const
    {
        const QVector<Field> &totals = fields(family).totals;
        quint32 mask = 0;
        for (int k = 0; k < totals.size() && (k < 4 || !m_tree.partialTotals(object.id)); ++k)
            mask |= totals[k].id;
        return mask;
    }

    // The value types an object carries: those of its children.
    quint32 valueTypeBits(const Object &object) const
    {
        return m_tree.childTypeBits(object.id);
    }

    quint64 total(const Object &object, Family family, int bit, const Period &period) const
    {
        return hash({ TotalTag, object.key, quint64(family), quint64(bit),
                      quint64(period.start), quint64(period.end) })
                % 1000000;
    }

    quint64 valueTypeValue(const Object &object, int bit, const Period &period) const
    {
        return hash({ ValueTypeTag, object.key, quint64(bit), quint64(period.start),
                      quint64(period.end) })
                % 1000000;
    }

    quint32 subscriberCount(const Object &object, const Period &period) const
    {
        return quint32(hash({ SubscriberTag, object.key, quint64(period.start),
                              quint64(period.end) })
                       % 100000);
    }

    // Seconds of activity, at most the period's length.
    quint64 duration(const Object &object, const Period &period) const
    {
        return hash({ DurationTag, object.key, quint64(period.start), quint64(period.end) })
                % quint64(period.end - period.start + 1);
    }

    quint32 subscriberPoint(const Object &object, qint64 time) const
    {
        return quint32(hash({ SubscriberPointTag, object.key, quint64(time) }) % 100000);
    }

    // Record `index` of a series, with the object's quirk. Mode 1 ("size") gives amounts per
    // interval, any other mode ("speed") the doubles divided by the resolution.
    GraphRecord graphRecord(const Object &object, Family family, const Series &series, int index,
                            quint8 mode) const
    {
        const qint64 time = series.at(index);
        const double divisor = mode == 1 ? 1.0 : double(series.resolution);
        const Quirk quirk = m_tree.quirk(object.id);
        GraphRecord record;
        record.timestamp = quint32(time);
        record.fieldMask = graphFieldMask(family);
        for (int bit = 0; bit < 32; ++bit) {
            if (!(record.fieldMask & (1u << bit)))
                continue;
            const quint64 word = hash({ GraphTag, object.key, quint64(family), quint64(bit),
                                        quint64(time) });
            if (GraphIntegerBits & (1u << bit))
                record.ints.append(qint64(word % 100000));
            else
                record.reals.append(double(word % 4000000) / 4.0 / divisor);
        }
        record.vtypeMask = valueTypeBits(object);
        for (int bit = 0; bit < 32 && (record.vtypeMask >> bit) != 0; ++bit) {
            const bool carried = record.vtypeMask & (1u << bit);
            const quint64 word = hash({ GraphValueTypeTag, object.key, quint64(bit),
                                        quint64(time) });
            record.vtypes.append(carried ? double(word % 4000000) / 4.0 / divisor : 0.0);
        }
        if (quirk == WideQuirk) {
            record.fieldMask |= GraphX1Bit | GraphX2Bit;
            record.x1 = quint64(time) * 1000;
            record.x2 = hash({ GraphX2Tag, object.key, quint64(time) });
        }
        if (quirk == QuietQuirk && index % 3 != 0)
            fillQuirk(&record, -1.0, index % 3 == 2);
        if (quirk == GapsQuirk && index % 2 == 1)
            fillQuirk(&record, std::numeric_limits<double>::quiet_NaN(), false);
        return record;
    }

private:
    // Every integer becomes -1 (the first one 0 when firstZero), every double and carried
    // value-type value `value`.
    static void fillQuirk(GraphRecord *record, double value, bool firstZero)
    {
        for (int k = 0; k < record->ints.size(); ++k)
            record->ints[k] = firstZero && k == 0 ? 0 : -1;
        for (double &real : record->reals)
            real = value;
        for (int bit = 0; bit < record->vtypes.size(); ++bit) {
            if (record->vtypeMask & (1u << bit))
                record->vtypes[bit] = value;
        }
    }

    quint64 m_seed;
    Tree m_tree;
};

} // namespace TestModel

#endif
