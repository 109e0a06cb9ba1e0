#ifndef CVTESTSERVER_SERVERSTATE_H
#define CVTESTSERVER_SERVERSTATE_H

#include <QByteArray>
#include <QMap>

namespace CVTestServer {

// Names one commit of the server's data: [u64 seqno][u64 ms][string system id][string log].
struct CommitId
{
    quint64 seqno = 0;
    quint64 timestampMs = 0;
    QByteArray systemId;
    QByteArray log;
};

// Transaction kinds a client may begin.
enum TransactionKind : quint32 {
    StatisticsKind = 5,
    FileServerKind = 10,
};

struct Session
{
    quint32 id = 0;
    int owner = 0;                 // number of the connection that created it
    bool inTransaction = false;
    quint32 transactionKind = 0;
    bool changedStore = false;     // the open transaction uploaded or removed a file
};

struct Upload
{
    quint32 id = 0;
    int owner = 0;
    quint32 session = 0;
    quint32 storeKind = 0;
    QByteArray name;
    QByteArray content;
};

// What the server remembers across commands and connections: sessions, open uploads and the
// commit history. A session or an upload belongs to the connection that created it and is
// invisible to the others.
class ServerState
{
public:
    static const char *const systemId;

    ServerState();

    Session *createSession(int owner);
    Session *session(quint32 id, int owner);
    bool destroySession(quint32 id, int owner);
    // Forgets everything a closed connection owned.
    void dropConnection(int owner);

    CommitId lastCommit() const { return m_lastCommit; }
    CommitId commit(const QByteArray &log);

    Upload *startUpload(int owner, quint32 session, quint32 storeKind, const QByteArray &name);
    Upload *upload(quint32 id, int owner);
    void finishUpload(quint32 id);

private:
    QMap<quint32, Session> m_sessions;
    QMap<quint32, Upload> m_uploads;
    quint32 m_nextSessionId = 1001;
    quint32 m_nextUploadId = 5001;
    CommitId m_lastCommit;
};

} // namespace CVTestServer

#endif
