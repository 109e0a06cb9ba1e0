#ifndef CVTESTSERVER_WIREREADER_H
#define CVTESTSERVER_WIREREADER_H

#include <QByteArray>

namespace CVTestServer {

// Reads big-endian values and strings from a payload. The first read that finds too few bytes
// (or a string without its terminating NUL) returns 0 or an empty text, moves nothing and makes
// ok() false for good, so a handler reads all its fields and checks once.
class WireReader
{
public:
    explicit WireReader(const QByteArray &payload, int offset = 0);

    quint8 u8();
    quint16 u16();
    quint32 u32();
    quint64 u64();
    // A string is [u32 count = characters + 1][characters][NUL]; count 0 is the null string,
    // which reads as an empty text with *isNull set.
    QByteArray string(bool *isNull = nullptr);
    QByteArray bytes(int n);

    bool ok() const { return m_ok; }
    int position() const { return m_pos; }
    int remaining() const { return m_data.size() - m_pos; }
    bool atEnd() const { return m_pos >= m_data.size(); }

private:
    bool take(int n, const char **where);

    QByteArray m_data;
    int m_pos;
    bool m_ok = true;
};

} // namespace CVTestServer

#endif
