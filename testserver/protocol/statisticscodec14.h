#ifndef CVTESTSERVER_STATISTICSCODEC14_H
#define CVTESTSERVER_STATISTICSCODEC14_H

#include "protocol/statisticscodec.h"

namespace CVTestServer {

// The statistics layouts of protocol 14.x: no NAT statistics, the merged list sent as 0x19a1c
// and the unanswered request 0x19a1e as 0x19a1b,
// a list header without the byte that says whether the records carry the rank masks (a client
// knows it from its request), records without the level word, and graph records of one group
// of 64-bit integers.
class StatisticsCodec14 : public StatisticsCodec
{
public:
    QVector<quint32> requestCodes() const override;
    quint32 requestCode(quint32 request) const override;
    bool hasNatStatistics() const override;

    QByteArray listHeader(const TestModel::ListHeader &header) const override;
    QByteArray graphRecord(const TestModel::GraphRecord &record) const override;

protected:
    bool hasLevelWords() const override;
    // A graph record up to its values: masks, the two counts, the time and the extra values.
    void putGraphHead(WireWriter &out, const TestModel::GraphRecord &record,
                      int fieldValues) const;
    // One of the two extra values of a graph record (a u64; 13.0: a 32-bit float).
    virtual void putGraphExtra(WireWriter &out, quint64 value) const;
};

} // namespace CVTestServer

#endif
