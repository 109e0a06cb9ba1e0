#include "model/serverstate.h"

#include <QDateTime>

namespace CVTestServer {

const char *const ServerState::systemId = "cvdb-testserver";

ServerState::ServerState()
{
    m_lastCommit.seqno = 1;
    m_lastCommit.timestampMs = quint64(QDateTime::currentMSecsSinceEpoch());
    m_lastCommit.systemId = systemId;
    m_lastCommit.log = "initial";
}

Session *ServerState::createSession(int owner)
{
    Session session;
    session.id = m_nextSessionId++;
    session.owner = owner;
    return &m_sessions.insert(session.id, session).value();
}

Session *ServerState::session(quint32 id, int owner)
{
    auto it = m_sessions.find(id);
    return it != m_sessions.end() && it->owner == owner ? &it.value() : nullptr;
}

bool ServerState::destroySession(quint32 id, int owner)
{
    if (!session(id, owner))
        return false;
    m_sessions.remove(id);
    for (auto it = m_uploads.begin(); it != m_uploads.end();) {
        if (it->session == id)
            it = m_uploads.erase(it);
        else
            ++it;
    }
    return true;
}

void ServerState::dropConnection(int owner)
{
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (it->owner == owner)
            it = m_sessions.erase(it);
        else
            ++it;
    }
    for (auto it = m_uploads.begin(); it != m_uploads.end();) {
        if (it->owner == owner)
            it = m_uploads.erase(it);
        else
            ++it;
    }
}

CommitId ServerState::commit(const QByteArray &log)
{
    m_lastCommit.seqno += 1;
    m_lastCommit.timestampMs = quint64(QDateTime::currentMSecsSinceEpoch());
    m_lastCommit.log = log;
    return m_lastCommit;
}

Upload *ServerState::startUpload(int owner, quint32 session, quint32 storeKind,
                                 const QByteArray &name)
{
    Upload upload;
    upload.id = m_nextUploadId++;
    upload.owner = owner;
    upload.session = session;
    upload.storeKind = storeKind;
    upload.name = name;
    return &m_uploads.insert(upload.id, upload).value();
}

Upload *ServerState::upload(quint32 id, int owner)
{
    auto it = m_uploads.find(id);
    return it != m_uploads.end() && it->owner == owner ? &it.value() : nullptr;
}

void ServerState::finishUpload(quint32 id)
{
    m_uploads.remove(id);
}

} // namespace CVTestServer
