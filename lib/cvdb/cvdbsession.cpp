#include "cvdbsession.h"

#include "cvdbclient.h"

#include "cvdb_api_commands.h"
#include "cvdb_api_fileserv.h"
#include "cvdb_api_handle.h"

#include "cv_list.h"

#include <QtDebug>

#include <algorithm>

namespace {

// Room for each text of the session-version reply: 31 characters and the NUL.
const unsigned versionTextSize = 32;

const int cidTypeId = qRegisterMetaType<cvdb_api_msg_cid_t>("cvdb_api_msg_cid_t");

// A context that collects a reply list over several data replies: [u32 session][word list].
struct CollectedList {
    quint32 session = 0;
    cv_list_t *head = nullptr;
};

CollectedList readCollected(CVMessage context)
{
    CollectedList collected;
    context.readUInt32(&collected.session);
    collected.head = reinterpret_cast<cv_list_t *>(context.readWord());
    return collected;
}

void storeCollected(CVMessage &context, quint32 session, cv_list_t *head)
{
    context.reset();
    context.appendUInt32(session);
    context.appendWord(reinterpret_cast<quintptr>(head));
}

CVMessage sessionContext(quint32 session)
{
    CVMessage context(0);
    context.appendUInt32(session);
    return context;
}

quint32 contextSession(CVMessage context)
{
    quint32 session = 0;
    context.readUInt32(&session);
    return session;
}

bool isOk(cvdb_api_msg_t *reply)
{
    return cvdb_api_msg_type(reply) == CVDB_API_MSG_TYPE_OK;
}

bool isData(cvdb_api_msg_t *reply)
{
    return cvdb_api_msg_type(reply) == CVDB_API_MSG_TYPE_DATA;
}

} // namespace

namespace CVDB {

Session::Session(int kind, Client *client, QObject *parent)
    : QObject(parent)
    , m_kind(Kind(kind))
    , m_client(client)
{
    Q_UNUSED(cidTypeId);
    connect(client, SIGNAL(cvdbReply(cvdb_api_msg_t*)), this, SLOT(onCvdbReply(cvdb_api_msg_t*)));
    connect(client, SIGNAL(disconnected()), this, SLOT(onDisconnected()));
    connect(client, SIGNAL(sessionDestroyed(cvdb_api_session_t,QString)),
            this, SLOT(onSessionDestroyed(cvdb_api_session_t,QString)));
    connect(client, SIGNAL(sessionDetached(cvdb_api_session_t,QString)),
            this, SLOT(onSessionDetached(cvdb_api_session_t,QString)));
    if (client->isAuthenticated())
        startSession();
    else
        connect(client, SIGNAL(connected()), this, SLOT(onConnected()));
}

Session::~Session()
{
    dropAllCommands();
    // Sent here and now: a call queued for later would never run once this object is gone.
    if (m_client && m_client->isAuthenticated() && m_sessionId != 0) {
        cvdb_api_session_destroy(m_client->handle(), m_sessionId);
        m_client->flush();
    }
}

cvdb_api_handle_t *Session::handle() const
{
    return m_client ? m_client->handle() : nullptr;
}

void Session::registerCommand(cvdb_api_msg_cid_t cid, QObject *receiver,
                              const QString &handlerSlot, const CVMessage &context,
                              const QString &statusText)
{
    if (m_pendingCommands.isEmpty())
        emit statusMessage(statusText);
    else
        m_statusQueue.append(statusText);
    PendingCommand command;
    command.receiver = receiver;
    command.handlerSlot = handlerSlot;
    command.context = context;
    command.started.start();
    m_pendingCommands.insert(cid, command);
    if (m_client)
        m_client->flush();
}

Session::PendingCommand *Session::registerOwn(cvdb_api_msg_cid_t cid, const char *handlerSlot,
                                              const CVMessage &context,
                                              const QString &statusText)
{
    registerCommand(cid, this, QString::fromLatin1(handlerSlot), context, statusText);
    auto it = m_pendingCommands.find(cid);
    return it == m_pendingCommands.end() ? nullptr : &it.value();
}

void Session::releaseFailed(const PendingCommand &command)
{
    if (command.collectsList)
        cv_list_free_full(readCollected(command.context).head);
    if (command.fileServ != 0 && m_fileServKinds.contains(command.fileServ))
        closeFileServ(command.fileServ);
}

void Session::closeFileServ(cvdb_api_session_t fileServ)
{
    registerOwn(cvdb_api_session_destroy(handle(), fileServ),
                SLOT(handleSessionDestroyFileServ(cvdb_api_msg_t*,CVMessage&)),
                sessionContext(fileServ), tr("Destroying fileserv session"));
}

int Session::commandTime(cvdb_api_msg_cid_t cid) const
{
    auto it = m_pendingCommands.constFind(cid);
    if (it == m_pendingCommands.constEnd()) {
        if (warnsOfUnknownCommands())
            qWarning("Warning: Unable to locate cid %u for timecount in active commands.", cid);
        return -1;
    }
    return it->firstReplyMs;
}

int Session::commandByteCount(cvdb_api_msg_cid_t cid) const
{
    auto it = m_pendingCommands.constFind(cid);
    if (it == m_pendingCommands.constEnd()) {
        if (warnsOfUnknownCommands())
            qWarning("Warning: Unable to locate cid %u for read bytecount in active commands.",
                     cid);
        return 0;
    }
    return it->bytesReceived;
}

QList<cvdb_api_msg_cid_t> Session::dropAllCommands()
{
    for (const PendingCommand &command : qAsConst(m_pendingCommands)) {
        if (command.collectsList)
            cv_list_free_full(readCollected(command.context).head);
    }
    const QList<cvdb_api_msg_cid_t> dropped = m_pendingCommands.keys();
    m_pendingCommands.clear();
    m_statusQueue.clear();
    return dropped;
}

void Session::finishCommand(cvdb_api_msg_cid_t cid)
{
    m_pendingCommands.remove(cid);
    if (m_pendingCommands.isEmpty())
        m_statusQueue.clear();
    if (m_statusQueue.isEmpty())
        emit statusMessage(QString());
    else
        emit statusMessage(m_statusQueue.takeFirst() + QStringLiteral("..."));
}

void Session::onCvdbReply(cvdb_api_msg_t *reply)
{
    const cvdb_api_msg_cid_t cid = cvdb_api_msg_cid(reply);
    const cvdb_api_session_t session = cvdb_api_msg_session(reply);
    const u32 type = cvdb_api_msg_type(reply);
    if (session != 0 && session != m_sessionId && !m_fileServKinds.contains(session))
        return;
    if (cid == 0) {
        if (type == CVDB_API_MSG_TYPE_BCAST_COMMIT)
            dataCommitedByServer(reply);
        return;
    }
    auto it = m_pendingCommands.find(cid);
    if (it == m_pendingCommands.end())
        return;
    if (it->firstReplyMs < 0)
        it->firstReplyMs = int(it->started.elapsed());
    if (const cv_msg_t *payload = cvdb_api_msg_payload(reply))
        it->bytesReceived += payload->len;

    switch (type) {
    case CVDB_API_MSG_TYPE_OK:
    case CVDB_API_MSG_TYPE_DATA: {
        if (!it->handlerSlot.isEmpty()) {
            if (!it->receiver) {
                finishCommand(cid);
                return;
            }
            QPointer<Session> self(this);
            dispatch(cid, reply);
            if (!self)
                return;
        }
        if (type == CVDB_API_MSG_TYPE_DATA)
            return;
        break;
    }
    default: {
        // The handler never sees a failure, so what the command holds is released here.
        const PendingCommand failed = *it;
        QPointer<Session> self(this);
        if (type == CVDB_API_MSG_TYPE_CRITICAL)
            emit criticalError(cid, QString::fromUtf8(cvdb_api_msg_reason(reply)));
        else
            emit error(cid, QString::fromUtf8(cvdb_api_msg_reason(reply)));
        if (!self)
            return;
        finishCommand(cid);
        releaseFailed(failed);
        return;
    }
    }
    finishCommand(cid);
}

void Session::dispatch(cvdb_api_msg_cid_t cid, cvdb_api_msg_t *reply)
{
    const PendingCommand &command = m_pendingCommands[cid];
    QObject *receiver = command.receiver;
    const QByteArray slot = command.handlerSlot.toLatin1();
    CVMessage context = command.context;
    // One handler at a time is connected to the dummy signal.
    disconnect(this, SIGNAL(handleCmdDummy(cvdb_api_msg_t*,CVMessage&)), nullptr, nullptr);
    connect(this, SIGNAL(handleCmdDummy(cvdb_api_msg_t*,CVMessage&)), receiver, slot.constData(),
            Qt::DirectConnection);
    emit handleCmdDummy(reply, context);
    disconnect(this, SIGNAL(handleCmdDummy(cvdb_api_msg_t*,CVMessage&)), nullptr, nullptr);
    // The handler may have registered, finished or dropped commands.
    auto it = m_pendingCommands.find(cid);
    if (it != m_pendingCommands.end())
        it->context = context;
}

void Session::dataCommitedByServer(cvdb_api_msg_t *reply)
{
    const QList<cvdb_api_msg_cid_t> dropped = dropAllCommands();
    cv_commitid_t commit;
    cvdb_api_bcast_commit_handle(reply, &commit);
    emit statusMessage(QString());
    emit dataCommited(commitNoticeText(reply));
    // Their replies will not come to anybody: tell each owner, so that none waits forever.
    for (cvdb_api_msg_cid_t cid : dropped)
        emit error(cid, tr("Command dropped: the server committed new data"));
}

void Session::startSession()
{
    m_creating = true;
    registerOwn(cvdb_api_session_new(handle()),
                SLOT(handleSessionNew(cvdb_api_msg_t*,CVMessage&)), CVMessage(0),
                tr("Creating session"));
}

void Session::onConnected()
{
    disconnect(m_client, SIGNAL(connected()), this, SLOT(onConnected()));
    startSession();
}

void Session::onDisconnected()
{
    dropAllCommands();
    emit statusMessage(QString());
    // Also a session still being made is made again at the next log-in.
    if (m_sessionId != 0 || m_creating) {
        m_sessionId = 0;
        m_creating = false;
        connect(m_client, SIGNAL(connected()), this, SLOT(onConnected()), Qt::UniqueConnection);
    }
}

void Session::handleSessionNew(cvdb_api_msg_t *reply, CVMessage &context)
{
    Q_UNUSED(context);
    if (isData(reply)) {
        m_sessionId = cvdb_api_msg_data_u32(reply);
        m_creating = false;
    } else if (isOk(reply)) {
        m_creating = false;
        beginTransaction();
    }
}

void Session::beginTransaction()
{
    registerOwn(cvdb_api_transaction_begin(handle(), m_sessionId, u32(m_kind)),
                SLOT(handleBeginTransaction(cvdb_api_msg_t*,CVMessage&)), CVMessage(0),
                tr("Starting transaction"));
}

void Session::handleBeginTransaction(cvdb_api_msg_t *reply, CVMessage &context)
{
    Q_UNUSED(context);
    // 13.x has no commit id to read: each reply of the begin, data or ok, asks for the version.
    if (isData(reply) && cvdb_api_commit_ids) {
        cv_commitid_t commit;
        cvdb_api_transaction_begin_handle(reply, &commit);
    } else if (isOk(reply) || isData(reply)) {
        registerOwn(cvdb_api_session_version(handle(), m_sessionId),
                    SLOT(handleSessionVersion(cvdb_api_msg_t*,CVMessage&)), CVMessage(0),
                    tr("Retrieving session version"));
    }
}

void Session::handleSessionVersion(cvdb_api_msg_t *reply, CVMessage &context)
{
    Q_UNUSED(context);
    if (isData(reply)) {
        cv_msg_t *payload = cvdb_api_msg_payload(reply);
        char first[versionTextSize] = {};
        char second[versionTextSize] = {};
        cv_msg_get_u32(payload, nullptr);
        cv_msg_get_str(payload, first, sizeof first);
        cv_msg_get_str(payload, second, sizeof second);
        m_versionTexts = QStringList{ QString::fromUtf8(first), QString::fromUtf8(second) };
    } else if (isOk(reply)) {
        m_transactionActive = true;
        emit transactionBegun();
    }
}

void Session::commitTransaction(const QString &message)
{
    registerOwn(cvdb_api_transaction_commit(handle(), m_sessionId, message.toUtf8().constData()),
                SLOT(handleCommitTransaction(cvdb_api_msg_t*,CVMessage&)), CVMessage(0),
                tr("Commiting transaction"));
}

void Session::handleCommitTransaction(cvdb_api_msg_t *reply, CVMessage &context)
{
    Q_UNUSED(context);
    if (isData(reply)) {
        cv_commitid_t commit;
        cvdb_api_transaction_commit_handle(reply, &commit);
    } else if (isOk(reply)) {
        m_transactionActive = false;
        emit transactionCommited();
    }
}

void Session::rollbackTransaction()
{
    registerOwn(cvdb_api_transaction_rollback(handle(), m_sessionId),
                SLOT(handleRollbackTransaction(cvdb_api_msg_t*,CVMessage&)), CVMessage(0),
                tr("Rolling back transaction"));
}

void Session::handleRollbackTransaction(cvdb_api_msg_t *reply, CVMessage &context)
{
    Q_UNUSED(context);
    if (isOk(reply)) {
        m_transactionActive = false;
        emit transactionRollbacked();
    }
}

void Session::destroySession()
{
    const cvdb_api_msg_cid_t cid = cvdb_api_session_destroy(handle(), m_sessionId);
    m_sessionId = 0;
    registerOwn(cid, SLOT(handleSessionDestroy(cvdb_api_msg_t*,CVMessage&)), CVMessage(0),
                tr("Destroying session"));
}

void Session::handleSessionDestroy(cvdb_api_msg_t *reply, CVMessage &context)
{
    Q_UNUSED(context);
    if (isOk(reply))
        emit sessionDestroyed();
}

void Session::requestSessionDiag()
{
    CVMessage context(0);
    storeCollected(context, m_sessionId, nullptr);
    if (PendingCommand *command = registerOwn(cvdb_api_session_diag(handle(), m_sessionId),
                                              SLOT(handleSessionDiag(cvdb_api_msg_t*,CVMessage&)),
                                              context, tr("Starting transaction")))
        command->collectsList = true;
}

void Session::handleSessionDiag(cvdb_api_msg_t *reply, CVMessage &context)
{
    const CollectedList collected = readCollected(context);
    if (isData(reply)) {
        storeCollected(context, collected.session,
                       cvdb_api_session_diag_handle(reply, collected.head));
        return;
    }
    if (!isOk(reply))
        return;
    // Also a reply without texts is answered, so that nobody waits for it.
    QString text;
    for (cv_list_t *node = collected.head; node; node = node->next)
        text += QString::fromUtf8(static_cast<const char *>(node->data));
    cv_list_free_full(collected.head);
    storeCollected(context, collected.session, nullptr);
    emit diagStringsAvailable(text);
}

void Session::requestFileListing(uint kind)
{
    CVMessage context(0);
    context.appendUInt32(kind);
    registerOwn(cvdb_api_session_new(handle()),
                SLOT(handleSessionNewFileServ(cvdb_api_msg_t*,CVMessage&)), context,
                tr("Creating fileserv session"));
}

void Session::handleSessionNewFileServ(cvdb_api_msg_t *reply, CVMessage &context)
{
    if (isData(reply)) {
        quint32 kind = 0;
        context.readUInt32(&kind);
        const cvdb_api_session_t fileServ = cvdb_api_msg_data_u32(reply);
        m_fileServKinds.insert(fileServ, kind);
        context = sessionContext(fileServ);
        auto it = m_pendingCommands.find(cvdb_api_msg_cid(reply));
        if (it != m_pendingCommands.end())
            it->fileServ = fileServ;
    } else if (isOk(reply)) {
        const cvdb_api_session_t fileServ = contextSession(context);
        if (!m_fileServKinds.contains(fileServ))
            return;
        PendingCommand *command =
                registerOwn(cvdb_api_transaction_begin(handle(), fileServ, FileServKind),
                            SLOT(handleBeginFileServ(cvdb_api_msg_t*,CVMessage&)),
                            sessionContext(fileServ), tr("Starting fileserv transaction"));
        if (command)
            command->fileServ = fileServ;
    }
}

void Session::handleBeginFileServ(cvdb_api_msg_t *reply, CVMessage &context)
{
    if (!isOk(reply))
        return;
    const cvdb_api_session_t fileServ = contextSession(context);
    CVMessage listContext(0);
    storeCollected(listContext, fileServ, nullptr);
    PendingCommand *command =
            registerOwn(cvdb_api_fileserv_list(handle(), fileServ,
                                               m_fileServKinds.value(fileServ, 0)),
                        SLOT(handleFileList(cvdb_api_msg_t*,CVMessage&)), listContext,
                        tr("Retrieving file list"));
    if (command) {
        command->collectsList = true;
        command->fileServ = fileServ;
    }
}

void Session::handleFileList(cvdb_api_msg_t *reply, CVMessage &context)
{
    const CollectedList collected = readCollected(context);
    if (isData(reply)) {
        storeCollected(context, collected.session,
                       cv_list_concat(collected.head, cvdb_api_fileserv_list_handle(reply)));
        return;
    }
    if (!isOk(reply))
        return;
    QStringList names;
    for (cv_list_t *node = collected.head; node; node = node->next)
        names << QString::fromUtf8(static_cast<cvdb_api_fileserv_file_t *>(node->data)->name);
    cv_list_free_full(collected.head);
    storeCollected(context, collected.session, nullptr);
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.toLower() < b.toLower();
    });
    // An empty store is answered too, and its file-server session closed.
    emit fileListing(m_fileServKinds.value(collected.session, 0), names);
    closeFileServ(collected.session);
}

void Session::handleSessionDestroyFileServ(cvdb_api_msg_t *reply, CVMessage &context)
{
    if (isOk(reply))
        m_fileServKinds.remove(contextSession(context));
}

void Session::onSessionDestroyed(cvdb_api_session_t session, const QString &reason)
{
    if (session == 0 || session != m_sessionId)
        return;
    m_sessionId = 0;
    emit sessionDestroyed(reason);
}

void Session::onSessionDetached(cvdb_api_session_t session, const QString &reason)
{
    if (session == 0 || session != m_sessionId)
        return;
    emit error(0, reason);
    beginTransaction();
}

} // namespace CVDB
