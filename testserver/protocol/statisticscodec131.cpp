/*
 * Adapts the 14.0 codec to 13.1. It drops the merged list and the cmd1e request from its lists,
 * removes reserved words from request layouts, and writes each graph field value at its field's
 * bit position. Sub-item counts cover only mask bits below 27.
 */
#include "protocol/statisticscodec131.h"

#include "wire/messagecodes.h"
#include "wire/wirewriter.h"

namespace CVTestServer {

QVector<quint32> StatisticsCodec131::requestCodes() const
{
    QVector<quint32> codes = StatisticsCodec140::requestCodes();
    codes.removeAll(Code::StatMergedList);
    return codes;
}

QVector<quint32> StatisticsCodec131::unansweredRequestCodes() const
{
    QVector<quint32> codes = StatisticsCodec140::unansweredRequestCodes();
    codes.removeAll(Code::StatCmd1e);
    return codes;
}

QVector<RequestField> StatisticsCodec131::requestLayout(quint32 request) const
{
    QVector<RequestField> layout = StatisticsCodec140::requestLayout(request);
    // Every reserved u32 goes, wherever it stood; recursive lists instead get a reserved byte
    // placed just before the depth.
    layout.removeAll(RequestField::Reserved32);
    if (request == Code::StatRecursiveList || request == Code::StatPlainRecursiveList)
        layout.insert(layout.indexOf(RequestField::Depth), RequestField::Reserved8);
    return layout;
}

QByteArray StatisticsCodec131::graphRecord(const TestModel::GraphRecord &record) const
{
    // The extra bits are written by the head, so they take no place in the value array.
    const quint32 fields = record.fieldMask & ~(TestModel::GraphX1Bit | TestModel::GraphX2Bit);
    // The record's own values, fields in bit order, then the value types.
    const QVector<qint64> carried = record.integerValues();
    QVector<qint64> values;
    int next = 0;
    // Stops after the highest set field bit. Example: fields 0b101 with carried [a, b, v] give [a,
    // 0, b] and fieldValues 3, and v is then appended. carried.value gives 0 past the end.
    for (int bit = 0; bit < 32 && (fields >> bit) != 0; ++bit)
        values.append((fields & (1u << bit)) ? carried.value(next++) : 0);
    const int fieldValues = values.size();
    values += carried.mid(next);
    WireWriter out;
    out.reserve(14 + 16 + values.size() * 8);
    putGraphHead(out, record, fieldValues);
    for (qint64 value : values)
        out.u64(quint64(value));
    Q_ASSERT(out.ok());
    return out.data();
}

int StatisticsCodec131::subItemBits() const
{
    return 27;
}

} // namespace CVTestServer
