#include "protocol/request.h"

#include "protocol/dialect.h"
#include "protocol/replystream.h"
#include "protocol/statisticscodec.h"
#include "server/connection.h"
#include "server/framelog.h"
#include "server/testserver.h"
#include "wire/messagecodes.h"
#include "wire/wirewriter.h"

namespace CVTestServer {

Request::Request(TestServer &server, Connection &connection, quint32 code,
                 const QByteArray &payload, quint32 sessionId, quint32 cid, int argumentOffset)
    : m_server(server), m_connection(connection), m_code(code), m_sessionId(sessionId),
      m_cid(cid), m_args(payload, argumentOffset)
{
}

const Dialect &Request::dialect() const
{
    return m_server.dialect();
}

ServerState &Request::state() const
{
    return m_server.state();
}

void Request::reply(quint32 type, const QByteArray &body)
{
    WireWriter out;
    out.u32(m_sessionId).u32(m_cid).bytes(body);
    Q_ASSERT(out.ok());
    m_connection.sendFrame(type, out.data());
}

void Request::data(const QByteArray &body)
{
    const Scenario &scenario = m_server.config().scenario;
    const quint32 request = dialect().statisticsCodec().requestOf(m_code);
    if (request && request == scenario.corruptedRequest()
        && m_connection.takeCorruption()) {
        const StatisticsCodec &codec = dialect().statisticsCodec();
        reply(Code::Data, scenario.corrupted(body, codec.hasLevelWords(),
                                             codec.graphHeader(0, 0, 0, 0).size()));
        return;
    }
    reply(Code::Data, body);
}

void Request::ok()
{
    reply(Code::Ok);
    noteAnswered();
}

void Request::error(const QByteArray &reason)
{
    WireWriter out(MaxPayload - CommandHeaderSize);
    out.string(reason);
    reply(Code::Error, out.data());
    noteAnswered();
}

void Request::critical(const QByteArray &reason)
{
    WireWriter out(MaxPayload - CommandHeaderSize);
    out.string(reason);
    reply(Code::CriticalError, out.data());
    noteAnswered();
}

void Request::endListing()
{
    static const QByteArray failure("Simulated failure after data");
    const Scenario &scenario = m_server.config().scenario;
    if (scenario.errorAfterData)
        error(failure);
    else if (scenario.criticalAfterData)
        critical(failure);
    else
        ok();
}

void Request::noteAnswered()
{
    // The last reply of a statistics command, logged as it leaves: a client's commands in
    // flight are those received and not yet answered.
    if ((m_code & 0xFFF00) == 0x19a00)
        m_connection.noteWhenSent(QStringLiteral("answered 0x%1 cid %2").arg(m_code, 0, 16)
                                          .arg(m_cid));
}

void Request::malformed(const QByteArray &problem)
{
    const char *name = messageName(m_code);
    QString note = QStringLiteral("malformed 0x%1 %2")
            .arg(m_code, 0, 16)
            .arg(QLatin1String(name ? name : "UNKNOWN"));
    if (!problem.isEmpty())
        note += QStringLiteral(": ") + QString::fromUtf8(problem);
    m_server.frameLog().note(m_connection.number(), note);
    error(problem.isEmpty() ? QByteArray("Malformed request") : "Malformed request: " + problem);
}

void Request::stream(std::unique_ptr<ReplyStream> stream, int replyLimit)
{
    m_connection.startStream(*this, std::move(stream), replyLimit);
}

ReplyStream::~ReplyStream() = default;

} // namespace CVTestServer
