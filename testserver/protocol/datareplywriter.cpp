#include "protocol/datareplywriter.h"

#include "protocol/request.h"
#include "wire/messagecodes.h"

namespace CVTestServer {

static_assert(DataReplyWriter::MaxBody == MaxPayload - CommandHeaderSize,
              "a data reply's body fills the payload after its header");

DataReplyWriter::DataReplyWriter(Request &request, int limit)
    : m_request(request), m_limit(qBound(1, limit, int(MaxBody)))
{
}

void DataReplyWriter::send()
{
    m_request.data(m_body);
    ++m_repliesSent;
    m_body.clear();
}

void DataReplyWriter::lead(const QByteArray &bytes)
{
    Q_ASSERT(m_body.isEmpty() && m_repliesSent == 0 && bytes.size() <= MaxBody);
    m_body = bytes;
}

void DataReplyWriter::add(const QByteArray &record)
{
    Q_ASSERT(record.size() <= MaxBody);
    if (!m_body.isEmpty() && m_body.size() + record.size() > m_limit)
        send();
    m_body.append(record);
}

void DataReplyWriter::addSplittable(const QByteArray &bytes)
{
    int offset = 0;
    while (offset < bytes.size()) {
        if (m_body.size() >= m_limit)
            send();
        const int n = qMin(bytes.size() - offset, m_limit - m_body.size());
        m_body.append(bytes.mid(offset, n));
        offset += n;
    }
}

void DataReplyWriter::finish()
{
    if (!m_body.isEmpty() || m_repliesSent == 0)
        send();
}

} // namespace CVTestServer
