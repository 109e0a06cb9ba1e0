#ifndef CVTESTSERVER_STATISTICSCODEC130_H
#define CVTESTSERVER_STATISTICSCODEC130_H

#include "protocol/statisticscodec131.h"

namespace CVTestServer {

// The statistics layouts of protocol 13.0: those of 13.1, with no sub-item counts (0x19a09 and
// 0x19a16 are unknown commands), and every value of a list, item, recursive-list and graph
// record, every pair of a list or duration header and the two extra values of a graph record
// sent as a 32-bit float. Durations stay u64 and subscriber counts u32.
class StatisticsCodec130 : public StatisticsCodec131
{
public:
    QVector<quint32> requestCodes() const override;
    // Without 0x19a14 to 0x19a1a.
    QVector<quint32> unansweredRequestCodes() const override;
    // As 13.1 places them, each a float: the model's doubles keep their fractions and NaN.
    QByteArray graphRecord(const TestModel::GraphRecord &record) const override;

    // The float a 13.0 server sends for a value, as its bit pattern.
    static quint32 floatBits(double value);

protected:
    void putValue(WireWriter &out, quint64 value) const override;
    void putHeaderValue(WireWriter &out, quint32 value) const override;
    void putGraphExtra(WireWriter &out, quint64 value) const override;
};

} // namespace CVTestServer

#endif
