#include "wire/frame.h"

#include "wire/messagecodes.h"

#include <QtEndian>

namespace CVTestServer {

QByteArray Frame::header(quint32 type, quint16 length)
{
    char raw[FrameHeaderSize];
    qToBigEndian(type, raw);
    qToBigEndian(length, raw + 4);
    return QByteArray(raw, FrameHeaderSize);
}

QByteArray Frame::encode() const
{
    Q_ASSERT(payload.size() <= MaxPayload);
    return header(type, quint16(payload.size())) + payload;
}

} // namespace CVTestServer
