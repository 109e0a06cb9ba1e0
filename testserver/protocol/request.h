#ifndef CVTESTSERVER_REQUEST_H
#define CVTESTSERVER_REQUEST_H

#include "wire/wirereader.h"

#include <QByteArray>

#include <memory>

namespace CVTestServer {

class Connection;
class Dialect;
class ReplyStream;
class ServerState;
class TestServer;
struct Session;

// One received command on its way through a handler: its header, a reader over its own fields
// and the replies, which carry the command's session and command id back.
class Request
{
public:
    Request(TestServer &server, Connection &connection, quint32 code, const QByteArray &payload,
            quint32 sessionId, quint32 cid, int argumentOffset);

    TestServer &server() const { return m_server; }
    Connection &connection() const { return m_connection; }
    const Dialect &dialect() const;
    ServerState &state() const;

    quint32 code() const { return m_code; }
    quint32 sessionId() const { return m_sessionId; }
    quint32 cid() const { return m_cid; }
    // The header's session once the dispatcher has checked it (NeedsSession), else null.
    Session *session() const { return m_session; }
    void setSession(Session *session) { m_session = session; }

    // The command's fields after the header.
    WireReader &args() { return m_args; }

    // A reply of the given type: [u32 session][u32 command id] then body.
    void reply(quint32 type, const QByteArray &body = QByteArray());
    void data(const QByteArray &body);
    void ok();
    // An error reply with its reason text: [header][string reason].
    void error(const QByteArray &reason);
    void critical(const QByteArray &reason);
    // The ok that ends a file listing or the session diagnostics after their data replies, or
    // the failure that the error-after-data or critical-after-data scenario puts in its place.
    void endListing();
    // "Malformed request", or "Malformed request: " and the problem; the frame log notes what
    // could not be read.
    void malformed(const QByteArray &problem = QByteArray());
    // Sends the stream's data replies as the connection's socket drains, then the ok reply;
    // the connection answers nothing else meanwhile. A data reply's body holds at most
    // replyLimit bytes (see DataReplyWriter).
    void stream(std::unique_ptr<ReplyStream> stream, int replyLimit);

private:
    void noteAnswered();

    TestServer &m_server;
    Connection &m_connection;
    quint32 m_code;
    quint32 m_sessionId;
    quint32 m_cid;
    Session *m_session = nullptr;
    WireReader m_args;
};

} // namespace CVTestServer

#endif
