#include "protocol/datareplywriter.h"

#include "protocol/request.h"
#include "wire/messagecodes.h"

namespace CVTestServer {

static_assert(DataReplyWriter::MaxBody == MaxPayload - CommandHeaderSize,
              "a data reply's body fills the payload after its header");

DataReplyWriter::DataReplyWriter(Request &request)
    : m_request(request)
{
}

void DataReplyWriter::lead(const QByteArray &bytes)
{
    Q_ASSERT(m_body.isEmpty() && !m_sentAny && bytes.size() <= MaxBody);
    m_body = bytes;
}

void DataReplyWriter::add(const QByteArray &record)
{
    Q_ASSERT(record.size() <= MaxBody);
    if (m_body.size() + record.size() > MaxBody) {
        m_request.data(m_body);
        m_sentAny = true;
        m_body.clear();
    }
    m_body.append(record);
}

void DataReplyWriter::finish()
{
    if (!m_body.isEmpty() || !m_sentAny)
        m_request.data(m_body);
    m_sentAny = true;
    m_body.clear();
}

} // namespace CVTestServer
