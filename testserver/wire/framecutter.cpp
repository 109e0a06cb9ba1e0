#include "wire/framecutter.h"

#include "wire/messagecodes.h"

#include <QtEndian>

namespace CVTestServer {

void FrameCutter::append(const QByteArray &bytes)
{
    // Consumed bytes are dropped only here, so a burst of small frames is not copied per frame.
    if (m_start > 0) {
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
    m_buffer.append(bytes);
}

FrameCutter::Result FrameCutter::next(Frame *frame)
{
    if (buffered() < FrameHeaderSize)
        return NeedMore;
    const char *head = m_buffer.constData() + m_start;
    const quint32 type = qFromBigEndian<quint32>(head);
    const int length = qFromBigEndian<quint16>(head + 4);
    if (length > MaxPayload) {
        m_brokenType = type;
        m_brokenLength = length;
        return Broken;
    }
    if (buffered() < FrameHeaderSize + length)
        return NeedMore;
    frame->type = type;
    frame->payload = QByteArray(head + FrameHeaderSize, length);
    m_start += FrameHeaderSize + length;
    return Cut;
}

} // namespace CVTestServer
