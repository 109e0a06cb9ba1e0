#ifndef CVTESTSERVER_WIREWRITER_H
#define CVTESTSERVER_WIREWRITER_H

#include "wire/messagecodes.h"

#include <QByteArray>

namespace CVTestServer {

// Appends big-endian values and strings to a payload of at most `limit` bytes. A field that
// does not fit is left out whole and makes ok() false; later fields that fit are still written.
class WireWriter
{
public:
    explicit WireWriter(int limit = MaxPayload);

    WireWriter &u8(quint8 value);
    WireWriter &u16(quint16 value);
    WireWriter &u32(quint32 value);
    WireWriter &u64(quint64 value);
    // [u32 count = characters + 1][characters][NUL]
    WireWriter &string(const QByteArray &text);
    WireWriter &nullString();
    WireWriter &bytes(const QByteArray &raw);
    // Room for n bytes in one allocation, for records of a known size.
    WireWriter &reserve(int n);

    bool ok() const { return m_ok; }
    int size() const { return m_data.size(); }
    int room() const { return m_limit - m_data.size(); }
    const QByteArray &data() const { return m_data; }

private:
    bool fits(qint64 n);
    template<typename T>
    WireWriter &bigEndian(T value);

    QByteArray m_data;
    int m_limit;
    bool m_ok = true;
};

} // namespace CVTestServer

#endif
