#include "protocol/statisticscodec140.h"

#include "wire/messagecodes.h"
#include "wire/wirewriter.h"

namespace CVTestServer {

QVector<RequestField> StatisticsCodec140::requestLayout(quint32 request) const
{
    QVector<RequestField> layout = StatisticsCodec14::requestLayout(request);
    if (request == Code::StatGraph) {
        // Without the usage flag no usage bitmap is ever asked for.
        layout.removeAll(RequestField::Usage);
        layout.removeAll(RequestField::Reserved8);
    }
    return layout;
}

QByteArray StatisticsCodec140::graphHeader(quint32 total, quint16, quint16, quint32) const
{
    return WireWriter().u32(total).data();
}

int StatisticsCodec140::subItemBits() const
{
    return 28;
}

} // namespace CVTestServer
