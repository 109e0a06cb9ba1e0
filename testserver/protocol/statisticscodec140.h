#ifndef CVTESTSERVER_STATISTICSCODEC140_H
#define CVTESTSERVER_STATISTICSCODEC140_H

#include "protocol/statisticscodec14.h"

namespace CVTestServer {

// The statistics layouts of protocol 14.0: those of 14.1, with a graph request that ends after
// the u32 that follows the mode (no usage flag), a graph reply that opens with one u32 (the
// number of records) in place of the header and has no usage bitmap, and sub-item counts for
// the mask bits 0 to 27 only.
class StatisticsCodec140 : public StatisticsCodec14
{
public:
    QVector<RequestField> requestLayout(quint32 request) const override;

    QByteArray graphHeader(quint32 total, quint16 headerA, quint16 headerB,
                           quint32 usageCount) const override;

protected:
    int subItemBits() const override;
};

} // namespace CVTestServer

#endif
