#ifndef CVTESTSERVER_FRAMECUTTER_H
#define CVTESTSERVER_FRAMECUTTER_H

#include "wire/frame.h"

namespace CVTestServer {

// Cuts whole frames out of a byte stream that arrives in pieces of any size.
class FrameCutter
{
public:
    enum Result {
        NeedMore,   // no whole frame buffered yet
        Cut,        // *frame holds the next frame, its bytes are consumed
        Broken,     // the next header announces more than MaxPayload bytes; nothing is consumed
    };

    void append(const QByteArray &bytes);
    Result next(Frame *frame);

    int buffered() const { return m_buffer.size() - m_start; }
    // Type and length field of the header that made next() return Broken.
    quint32 brokenType() const { return m_brokenType; }
    int brokenLength() const { return m_brokenLength; }

private:
    QByteArray m_buffer;
    int m_start = 0;
    quint32 m_brokenType = 0;
    int m_brokenLength = 0;
};

} // namespace CVTestServer

#endif
