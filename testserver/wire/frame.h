#ifndef CVTESTSERVER_FRAME_H
#define CVTESTSERVER_FRAME_H

#include <QByteArray>

namespace CVTestServer {

// One CVDB message as it travels: [u32 type][u16 payload length][payload], big-endian.
struct Frame
{
    quint32 type = 0;
    QByteArray payload;

    // The bytes on the stream. The payload must not exceed MaxPayload.
    QByteArray encode() const;
    // A header that announces `length` bytes whatever follows, for frames made broken on purpose.
    static QByteArray header(quint32 type, quint16 length);
};

} // namespace CVTestServer

#endif
