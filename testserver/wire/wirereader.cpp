#include "wire/wirereader.h"

#include <QtEndian>

namespace CVTestServer {

WireReader::WireReader(const QByteArray &payload, int offset)
    : m_data(payload), m_pos(qBound(0, offset, payload.size()))
{
}

bool WireReader::take(int n, const char **where)
{
    if (!m_ok || n < 0 || n > remaining()) {
        m_ok = false;
        return false;
    }
    *where = m_data.constData() + m_pos;
    m_pos += n;
    return true;
}

quint8 WireReader::u8()
{
    const char *p = nullptr;
    return take(1, &p) ? quint8(*p) : 0;
}

quint16 WireReader::u16()
{
    const char *p = nullptr;
    return take(2, &p) ? qFromBigEndian<quint16>(p) : 0;
}

quint32 WireReader::u32()
{
    const char *p = nullptr;
    return take(4, &p) ? qFromBigEndian<quint32>(p) : 0;
}

quint64 WireReader::u64()
{
    const char *p = nullptr;
    return take(8, &p) ? qFromBigEndian<quint64>(p) : 0;
}

QByteArray WireReader::string(bool *isNull)
{
    if (isNull)
        *isNull = false;
    const int start = m_pos;
    const quint32 count = u32();
    if (!m_ok)
        return QByteArray();
    if (count == 0) {
        if (isNull)
            *isNull = true;
        return QByteArray();
    }
    // The count is checked against what is left before anything is copied.
    const char *p = nullptr;
    if (count > quint32(remaining()) || !take(int(count), &p) || p[count - 1] != '\0') {
        m_pos = start;
        m_ok = false;
        return QByteArray();
    }
    return QByteArray(p, int(qstrnlen(p, count)));
}

QByteArray WireReader::bytes(int n)
{
    const char *p = nullptr;
    return take(n, &p) ? QByteArray(p, n) : QByteArray();
}

} // namespace CVTestServer
