#ifndef CVTESTSERVER_STATISTICSCODEC_H
#define CVTESTSERVER_STATISTICSCODEC_H

#include "model/statsanswers.h"

#include <QByteArray>
#include <QVector>

namespace CVTestServer {

class WireReader;
class WireWriter;

// The fields a statistics request can carry after its command header.
enum class RequestField {
    PeriodStart,     // string
    PeriodEnd,       // string
    Path,            // string
    SplitType,       // u16
    MaxResult,       // u32
    SortOrder,       // u32
    Reserved32,      // u32, read and not used
    ThresholdBlock,  // [u32 mask] then one [float minimum][float maximum] per set bit
    NumValues,       // u32
    GraphMode,       // u8
    Usage,           // u8
    Reserved8,       // u8, read and not used
    Depth,           // u8
    Operand,         // u8
    DataFlag,        // u8
    PathList,        // [u32 n] then n strings
    Byte,            // u8 of a request the server does not answer
    Word,            // u32 of such a request
    Text,            // string of such a request
};

// The statistics requests and replies of one protocol version, as the server reads and writes
// them. This class speaks 15.x; an older version derives from it and overrides the layouts and
// encoders that differ, so the handlers stay the same.
class StatisticsCodec
{
public:
    virtual ~StatisticsCodec();

    // The requests this version answers, each named by its 15.x request code.
    virtual QVector<quint32> requestCodes() const;
    // The requests this version has that the server reads but does not answer (no fetcher
    // sends them), each named by its 15.x request code.
    virtual QVector<quint32> unansweredRequestCodes() const;
    // The code a request is sent with in this version (the 14.x merged list has its own).
    virtual quint32 requestCode(quint32 request) const;
    // The request a code of this version stands for, named by its 15.x code, answered or not;
    // 0 for none.
    quint32 requestOf(quint32 code) const;
    // The fields of a request after its header, in wire order; the request by its 15.x code.
    virtual QVector<RequestField> requestLayout(quint32 request) const;
    // False for a version without NAT statistics: the NAT types count to the statistics family.
    virtual bool hasNatStatistics() const;

    // Reads the fields of the layout of the request sent with code. False with *problem when a
    // field is missing or cut, a count reaches beyond the payload, or bytes are left over.
    bool decode(quint32 code, WireReader &in, TestModel::Query *query,
                QByteArray *problem) const;

    // Field definitions: value-type records; a field list is its head, then its records.
    virtual QByteArray valueTypeRecord(const TestModel::ValueType &type) const;
    virtual QByteArray fieldListHead(int totals, int graphs) const;
    virtual QByteArray fieldRecord(const TestModel::Field &field) const;

    // The first data reply of a list command opens with the header.
    virtual QByteArray listHeader(const TestModel::ListHeader &header) const;
    virtual QByteArray listNode(const TestModel::ListNode &node) const;
    // A node of a list whose header kind is 1: with the two rank masks.
    virtual QByteArray rankedListNode(const TestModel::ListNode &node) const;
    virtual QByteArray recursiveNode(const TestModel::ListNode &node) const;
    virtual QByteArray durationHeader(const TestModel::ListHeader &header) const;
    virtual QByteArray durationNode(const TestModel::DurationNode &node) const;

    virtual QByteArray graphHeader(quint32 total, quint16 headerA, quint16 headerB,
                                   quint32 usageCount) const;
    virtual QByteArray graphRecord(const TestModel::GraphRecord &record) const;
    virtual QByteArray usageBitmap(const QVector<quint16> &bitmap) const;

    virtual QByteArray subscriberCount(quint32 count) const;
    virtual QByteArray subscriberNode(const TestModel::SubscriberNode &node) const;
    virtual QByteArray subscriberGraphHeader(quint32 total) const;
    virtual QByteArray subscriberPoint(const TestModel::SubscriberPoint &point) const;
    virtual QByteArray subItemCounts(const TestModel::SubItemCounts &counts) const;
    virtual QByteArray subItemNode(const TestModel::SubItemNode &node) const;

    // "the split type", "the threshold block", ... for the texts of layout problems.
    static QByteArray fieldName(RequestField field);

    // 15.x list, duration, subscriber count and sub-item count records carry one u16 more than
    // the 14.x ones: the level of the node (of a duration node: its number of children).
    virtual bool hasLevelWords() const;

protected:
    // Reads one field; false with *problem (naming the field) when it does not fit.
    virtual bool readField(RequestField field, WireReader &in, TestModel::Query *query,
                           QByteArray *problem) const;
    // An integer field of 1, 2 or 4 bytes, by its kind.
    virtual bool readInteger(WireReader &in, RequestField field, quint32 *value,
                             QByteArray *problem) const;
    virtual bool readString(WireReader &in, const QByteArray &what, QByteArray *text,
                            QByteArray *problem) const;
    // A u32 count of items of at least itemBytes each, checked against what is left.
    bool readCount(WireReader &in, const QByteArray &what, int itemBytes, quint32 *count,
                   QByteArray *problem) const;
    virtual bool readThresholds(WireReader &in, TestModel::Thresholds *thresholds,
                                QByteArray *problem) const;
    virtual bool readPathList(WireReader &in, QVector<QByteArray> *paths,
                              QByteArray *problem) const;
    // The list node record up to its masks; rankMasks adds the two filter masks.
    virtual QByteArray listNodeRecord(const TestModel::ListNode &node, bool rankMasks) const;
    // One value of a list, item or recursive-list record (a u64; 13.0: a 32-bit float), and one
    // of the pairs of a list or duration header (a u32; 13.0: a 32-bit float).
    virtual void putValue(WireWriter &out, quint64 value) const;
    virtual void putHeaderValue(WireWriter &out, quint32 value) const;
    // Sub-item counts are sent for the set mask bits below this one (14.0: 28; else 29).
    virtual int subItemBits() const;
};

} // namespace CVTestServer

#endif
