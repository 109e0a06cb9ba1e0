#ifndef CVDBSESSION_H
#define CVDBSESSION_H

#include "cvmessage.h"

#include "cvdb_api_msg.h"

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

typedef struct cvdb_api_handle cvdb_api_handle_t;

namespace CVDB {

class Client;

// One server session on a CVDB::Client: it creates the session, begins a transaction of its
// kind (transactionBegun()), and carries every command of its users.
//
// A command is built on handle() and then registered with the cid its builder returned, the
// object and slot that handle its replies, a context and a status text:
//
//     const cvdb_api_msg_cid_t cid =
//             cvdb_api_statreader_list_fields(session->handle(), session->sessionId());
//     CVMessage context(0);
//     context.appendString(sourceId);
//     session->registerCommand(cid, this, SLOT(handleFields(cvdb_api_msg_t*,CVMessage&)),
//                              context, tr("Requesting fields"));
//
// The slot is called at once for every data reply (type 6) and for the final ok reply
// (type 2) with a copy of the context; what it changes in the context comes back with the
// next reply. The reply is valid only during the call. Error replies never reach the slot:
// they come as error(cid, text) or criticalError(cid, text) and end the command. A slot whose
// object has been deleted is not called; its command is dropped. A commit broadcast by the
// server drops every pending command and reports each with error(cid, text).
class Session : public QObject
{
    Q_OBJECT

public:
    enum Kind { StatisticsKind = 5, FileServKind = 10 };

    Session(int kind, Client *client, QObject *parent = nullptr);
    // Destroys the server's session when the client is still logged in.
    ~Session() override;

    void registerCommand(cvdb_api_msg_cid_t cid, QObject *receiver, const QString &handlerSlot,
                         const CVMessage &context, const QString &statusText);

    // The client's handle (null once the client is gone).
    cvdb_api_handle_t *handle() const;
    cvdb_api_session_t sessionId() const { return m_sessionId; }
    bool isTransactionActive() const { return m_transactionActive; }
    // The two texts of the session-version reply.
    QStringList versionTexts() const { return m_versionTexts; }

    // Milliseconds from registration to the first reply (-1 before it) of a pending command.
    int commandTime(cvdb_api_msg_cid_t cid) const;
    // Payload bytes received so far for a pending command.
    int commandByteCount(cvdb_api_msg_cid_t cid) const;

    // The file names of a file-store kind, through a file-server session of its own; ends in
    // fileListing.
    void requestFileListing(uint kind);
    // Ends in diagStringsAvailable.
    void requestSessionDiag();

signals:
    void transactionBegun();
    void transactionCommited();
    void transactionRollbacked();
    void sessionDestroyed();
    void fileListing(uint kind, const QStringList &names);
    void statusMessage(const QString &text);
    void dataCommited(const QString &text);
    void error(cvdb_api_msg_cid_t cid, const QString &text);
    void criticalError(cvdb_api_msg_cid_t cid, const QString &text);
    void handleCmdDummy(cvdb_api_msg_t *reply, CVMessage &context);
    void sessionDestroyed(const QString &reason);
    void diagStringsAvailable(const QString &text);

public slots:
    void beginTransaction();
    void rollbackTransaction();
    void commitTransaction(const QString &message);
    void destroySession();

private slots:
    void onConnected();
    void onDisconnected();
    void onCvdbReply(cvdb_api_msg_t *reply);
    void handleSessionNew(cvdb_api_msg_t *reply, CVMessage &context);
    void handleSessionDestroy(cvdb_api_msg_t *reply, CVMessage &context);
    void handleSessionVersion(cvdb_api_msg_t *reply, CVMessage &context);
    void handleBeginTransaction(cvdb_api_msg_t *reply, CVMessage &context);
    void handleCommitTransaction(cvdb_api_msg_t *reply, CVMessage &context);
    void handleRollbackTransaction(cvdb_api_msg_t *reply, CVMessage &context);
    void handleSessionNewFileServ(cvdb_api_msg_t *reply, CVMessage &context);
    void handleSessionDestroyFileServ(cvdb_api_msg_t *reply, CVMessage &context);
    void handleBeginFileServ(cvdb_api_msg_t *reply, CVMessage &context);
    void handleFileList(cvdb_api_msg_t *reply, CVMessage &context);
    void onSessionDestroyed(cvdb_api_session_t session, const QString &reason);
    void onSessionDetached(cvdb_api_session_t session, const QString &reason);
    void handleSessionDiag(cvdb_api_msg_t *reply, CVMessage &context);

private:
    struct PendingCommand {
        QPointer<QObject> receiver;
        QString handlerSlot;
        CVMessage context;
        int bytesReceived = 0;
        QElapsedTimer started;
        int firstReplyMs = -1;
        // The context carries a list of the session's own that it frees when dropped.
        bool collectsList = false;
        // The file-server session the command works in (0: none): closed when it fails.
        cvdb_api_session_t fileServ = 0;
    };

    void startSession();
    // The command as registered, for its further marks (null when it could not be).
    PendingCommand *registerOwn(cvdb_api_msg_cid_t cid, const char *handlerSlot,
                                const CVMessage &context, const QString &statusText);
    // What a command that ends in an error or critical reply leaves: its collected list, and
    // its file-server session, which nothing else would close.
    void releaseFailed(const PendingCommand &command);
    void closeFileServ(cvdb_api_session_t fileServ);
    void dispatch(cvdb_api_msg_cid_t cid, cvdb_api_msg_t *reply);
    void finishCommand(cvdb_api_msg_cid_t cid);
    QList<cvdb_api_msg_cid_t> dropAllCommands();
    void dataCommitedByServer(cvdb_api_msg_t *reply);
    // What a build's revision does in its own way (cvdbsession_forms.cpp; the 13.0 fetcher's in
    // fetcher/proto130): the text that dataCommited carries for a broadcast commit, and whether
    // asking about a command that is not pending writes a warning.
    QString commitNoticeText(cvdb_api_msg_t *reply) const;
    static bool warnsOfUnknownCommands();

    Kind m_kind;
    QPointer<Client> m_client;
    cvdb_api_session_t m_sessionId = 0;
    bool m_transactionActive = false;
    // The start sequence has been sent and has not yet named the session.
    bool m_creating = false;
    QStringList m_versionTexts;
    QList<QString> m_statusQueue;
    QMap<cvdb_api_msg_cid_t, PendingCommand> m_pendingCommands;
    QMap<cvdb_api_session_t, uint> m_fileServKinds;
};

} // namespace CVDB

#endif
