/*
 * Builds the 13.0 codec on the 13.1 one. It removes the sub-item count requests and six unanswered
 * requests from its lists. Every list value, header pair and graph extra is written as a 32-bit
 * float through floatBits, and graphRecord writes its placed values the same way.
 */
#include "protocol/statisticscodec130.h"

#include "wire/messagecodes.h"
#include "wire/wirewriter.h"

#include <string.h>

namespace CVTestServer {

QVector<quint32> StatisticsCodec130::requestCodes() const
{
    QVector<quint32> codes = StatisticsCodec131::requestCodes();
    codes.removeAll(Code::StatSubItemCount);
    codes.removeAll(Code::StatSubItemCountList);
    return codes;
}

QVector<quint32> StatisticsCodec130::unansweredRequestCodes() const
{
    QVector<quint32> codes = StatisticsCodec131::unansweredRequestCodes();
    for (quint32 code : { Code::StatCmd14, Code::StatCmd15, Code::StatCmd17, Code::StatCmd18,
                          Code::StatCmd19, Code::StatCmd1a })
        codes.removeAll(code);
    return codes;
}

// The value passes through double and then float, so large integers round. Example: 16777217 (2^24
// + 1) is sent as the float 16777216.
quint32 StatisticsCodec130::floatBits(double value)
{
    const float single = float(value);
    quint32 bits;
    memcpy(&bits, &single, sizeof bits);
    return bits;
}

void StatisticsCodec130::putValue(WireWriter &out, quint64 value) const
{
    out.u32(floatBits(double(value)));
}

void StatisticsCodec130::putGraphExtra(WireWriter &out, quint64 value) const
{
    out.u32(floatBits(double(value)));
}

void StatisticsCodec130::putHeaderValue(WireWriter &out, quint32 value) const
{
    out.u32(floatBits(double(value)));
}

QByteArray StatisticsCodec130::graphRecord(const TestModel::GraphRecord &record) const
{
    // The head's count is the carried values minus the value types. Example: five carried values
    // with two value types give 3.
    const QVector<double> carried = record.placedValues();
    WireWriter out;
    out.reserve(14 + 8 + carried.size() * 4);
    putGraphHead(out, record, carried.size() - record.vtypes.size());
    for (double value : carried)
        out.u32(floatBits(value));
    Q_ASSERT(out.ok());
    return out.data();
}

} // namespace CVTestServer
