#ifndef CVTESTSERVER_STATISTICSCODEC131_H
#define CVTESTSERVER_STATISTICSCODEC131_H

#include "protocol/statisticscodec140.h"

namespace CVTestServer {

// The statistics layouts of protocol 13.1: those of 14.0, with requests that have none of the
// reserved u32 words of the later versions (list, limited list, item, graph), a recursive list
// that sends a byte before the depth instead of a word after it, no merged list, graph records
// whose field values stand at their fields' places, and sub-item counts for the mask bits 0 to
// 26 only.
class StatisticsCodec131 : public StatisticsCodec140
{
public:
    QVector<quint32> requestCodes() const override;
    // Without 0x19a1b (0x19a1e of 15.x).
    QVector<quint32> unansweredRequestCodes() const override;
    QVector<RequestField> requestLayout(quint32 request) const override;

    // One value for every graph field up to the highest one the record carries, at the field's
    // place (0 for a field it does not carry), then entry b for value-type bit b. The families
    // of the model number their graph fields from bit 0 in their order, so the place of a field
    // is its bit, and a record of the model carries every field of its family.
    QByteArray graphRecord(const TestModel::GraphRecord &record) const override;

protected:
    int subItemBits() const override;
};

} // namespace CVTestServer

#endif
