#include "wire/wirewriter.h"

#include <QtEndian>

namespace CVTestServer {

WireWriter::WireWriter(int limit)
    : m_limit(limit)
{
}

bool WireWriter::fits(qint64 n)
{
    if (n > room()) {
        m_ok = false;
        return false;
    }
    return true;
}

WireWriter &WireWriter::u8(quint8 value)
{
    if (fits(1))
        m_data.append(char(value));
    return *this;
}

template<typename T>
WireWriter &WireWriter::bigEndian(T value)
{
    if (fits(sizeof(T))) {
        char raw[sizeof(T)];
        qToBigEndian(value, raw);
        m_data.append(raw, int(sizeof(T)));
    }
    return *this;
}

WireWriter &WireWriter::u16(quint16 value)
{
    return bigEndian(value);
}

WireWriter &WireWriter::u32(quint32 value)
{
    return bigEndian(value);
}

WireWriter &WireWriter::u64(quint64 value)
{
    return bigEndian(value);
}

WireWriter &WireWriter::string(const QByteArray &text)
{
    if (fits(4 + qint64(text.size()) + 1)) {
        u32(quint32(text.size() + 1));
        m_data.append(text);
        m_data.append('\0');
    }
    return *this;
}

WireWriter &WireWriter::nullString()
{
    return u32(0);
}

WireWriter &WireWriter::reserve(int n)
{
    m_data.reserve(qMin(n, m_limit));
    return *this;
}

WireWriter &WireWriter::bytes(const QByteArray &raw)
{
    if (fits(raw.size()))
        m_data.append(raw);
    return *this;
}

} // namespace CVTestServer
