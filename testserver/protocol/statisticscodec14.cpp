/*
 * Adapts the base codec to the 14.x wire. The merged list and cmd1e travel under their own codes,
 * NAT fields are not answered, records carry no level words, and a list header is the duration
 * header alone with no kind byte. Graph records count all their field values in one byte of the
 * head built by putGraphHead. The head sends the two extras through putGraphExtra, which
 * subclasses may override to change their width.
 */
#include "protocol/statisticscodec14.h"

#include "wire/messagecodes.h"
#include "wire/wirewriter.h"

namespace CVTestServer {

namespace {

const quint32 mergedListCode14 = 0x19a1c;
const quint32 cmd1eCode14 = 0x19a1b;

} // namespace

QVector<quint32> StatisticsCodec14::requestCodes() const
{
    QVector<quint32> codes = StatisticsCodec::requestCodes();
    codes.removeAll(Code::StatNatFields);
    return codes;
}

// requestOf searches through this mapping, so 0x19a1c received here decodes as StatMergedList.
quint32 StatisticsCodec14::requestCode(quint32 request) const
{
    switch (request) {
    case Code::StatMergedList:
        return mergedListCode14;
    case Code::StatCmd1e:
        return cmd1eCode14;
    default:
        return request;
    }
}

bool StatisticsCodec14::hasNatStatistics() const
{
    return false;
}

bool StatisticsCodec14::hasLevelWords() const
{
    return false;
}

QByteArray StatisticsCodec14::listHeader(const TestModel::ListHeader &header) const
{
    return durationHeader(header);
}

void StatisticsCodec14::putGraphHead(WireWriter &out, const TestModel::GraphRecord &record,
                                      int fieldValues) const
{
    out.u32(record.fieldMask)
            .u8(quint8(fieldValues))
            .u32(record.vtypeMask)
            .u8(quint8(record.vtypes.size()))
            .u32(record.timestamp);
    if (record.fieldMask & TestModel::GraphX1Bit)
        putGraphExtra(out, record.x1);
    if (record.fieldMask & TestModel::GraphX2Bit)
        putGraphExtra(out, record.x2);
}

void StatisticsCodec14::putGraphExtra(WireWriter &out, quint64 value) const
{
    out.u64(value);
}

// The value types are subtracted to get the field-value count the head carries. Example: six
// values with two value types give 4.
QByteArray StatisticsCodec14::graphRecord(const TestModel::GraphRecord &record) const
{
    const QVector<qint64> values = record.integerValues();
    WireWriter out;
    out.reserve(14 + 16 + values.size() * 8);
    putGraphHead(out, record, values.size() - record.vtypes.size());
    for (qint64 value : values)
        out.u64(quint64(value));
    Q_ASSERT(out.ok());
    return out.data();
}

} // namespace CVTestServer
