#ifndef CVDBSERVER_H
#define CVDBSERVER_H

#include "cvdbserverfile.h"
#include "cvmessage.h"

#include "cvdb_api_msg.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <map>
#include <memory>

class QByteArray;
class QTemporaryFile;

namespace CVDB {
class Client;
class Session;
}

namespace CVReportView {

// The live connection to one system: a CVDB client and its file-store session (kind 10),
// the connection status, the server's notices repeated with the system's address in front,
// and the file store: listings, downloads into a byte array, uploads and removals.
//
// The address (the host given to connectToServer) identifies the connection everywhere: it
// is the key of the SystemHandler and the first argument of every signal.
//
// Downloads and uploads finish later: the caller names a receiver and a slot in connect-text
// form (SLOT(...)), called once with the command id and the file's fserv URL:
//     download: slot(cvdb_api_msg_cid_t, QUrl&, QByteArray*)
//     upload:   slot(cvdb_api_msg_cid_t, QUrl&)
// A transfer that fails (an error reply, a download shorter than announced, a lost
// connection) never calls its slot; it is reported by error() or criticalError() with its
// command id. File-store commands wait for isReady(); after every change the session commits
// with the caller's message and begins a new transaction (transactionBegun follows).
class CVDBServer : public QObject
{
    Q_OBJECT

public:
    enum ServerStatus { Disconnected = 0, Connecting, Connected, Reconnecting, Disconnecting };
    Q_ENUM(ServerStatus)

    // A receiver deleted before its command ends is not called.
    struct Callback {
        QPointer<QObject> receiver;
        QString slot;
    };

    struct Directory {
        QString name;
        uint id = 0;
        uint extra = 0;
    };

    explicit CVDBServer(QObject *parent = nullptr);
    ~CVDBServer() override;

    void connectToServer(const QString &address, const QString &username,
                         const QString &password, bool useCompression, bool useProxy);
    void reconnect();
    void disconnectFromServer();

    // Logged in with the session's transaction open: file-store commands may be sent.
    bool isReady() const;
    ServerStatus status() const { return m_status; }

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString address() const;
    QString username() const;
    QString password() const;
    QString systemId() const;
    QString systemVersion() const;
    // The second permission word of the log-in (bit 0x400: may write to the file store).
    quint64 permissions() const;
    quint64 permissionWord1() const { return m_permissionWord1; }
    int protocolVersionWord() const;
    // -1 until the first log-in.
    int serverMajorVersion() const { return m_serverMajor; }
    int serverMinorVersion() const { return m_serverMinor; }
    bool debugMode() const { return m_debugMode; }
    void setDebugMode(bool debugMode) { m_debugMode = debugMode; }

    // fserv://username:password@address?proxy=...&name=..., the password sealed as in
    // SystemCredentials; no "name" item when the name is empty.
    QUrl url() const;

    void registerCallback(uint cid, QObject *receiver, const QString &slot);
    void unregisterCallback(uint cid);
    bool hasCallback(uint cid) const { return m_callbacks.contains(cid); }

    static QString statusText(ServerStatus status);

    // File store. Each returns the command id, or 0 after emitting error(address, 0, text).
    QList<Directory> directories() const { return m_directories; }
    QList<CVDBServerFile> fileListing(uint directoryId) const;
    cvdb_api_msg_cid_t listDirectories();
    cvdb_api_msg_cid_t listFiles(const QString &directory);
    cvdb_api_msg_cid_t downloadFile(const QString &fileName, int directoryId, QByteArray *buffer,
                                    QObject *receiver, const QString &slot);
    cvdb_api_msg_cid_t download(const QUrl &url, QByteArray *buffer, QObject *receiver,
                                const QString &slot);
    // Takes over temporaryFile (may be null), deleted when the upload ends or is refused.
    cvdb_api_msg_cid_t startUpload(const QString &localFile, QTemporaryFile *temporaryFile,
                                   const QString &fileName, const QString &directory,
                                   const QString &message, QObject *receiver,
                                   const QString &slot);
    cvdb_api_msg_cid_t uploadData(const QByteArray &data, const QString &fileName,
                                  const QString &directory, const QString &message,
                                  QObject *receiver, const QString &slot);
    cvdb_api_msg_cid_t uploadFile(const QString &localFile, const QString &fileName,
                                  const QString &directory, const QString &message,
                                  QObject *receiver, const QString &slot);
    cvdb_api_msg_cid_t uploadFileToUrl(const QString &localFile, const QUrl &destination,
                                       const QString &message, QObject *receiver,
                                       const QString &slot);
    void removeFile(const QUrl &url, const QString &message);

    // Whether a server of that version has the directory: before 13.1 only "Bookmarks".
    static bool serverHasDirectory(const QString &directory, int major, int minor);

public slots:
    void onTransactionBegun();
    void onDataCommited(const QString &text);
    void onClientDisconnected();
    void onError(cvdb_api_msg_cid_t cid, const QString &text);
    void onCriticalError(cvdb_api_msg_cid_t cid, const QString &text);
    void onConnectionStatus(const QString &text, int percent);
    void onConnectionError(const QString &text);
    void onSystemInformation(const QString &systemId, const QString &version);
    void onSystemRestartInProgress(const QString &reason);
    void onConfigurationReloadInProgress(const QString &reason);
    void handleDirectories(cvdb_api_msg_t *msg, CVMessage &context);
    void handleDownload(cvdb_api_msg_t *msg, CVMessage &context);
    void handleUpload(cvdb_api_msg_t *msg, CVMessage &context);
    void handleList(cvdb_api_msg_t *msg, CVMessage &context);

signals:
    void progress(const QString &system, cvdb_api_msg_cid_t cid, int minimum, int value,
                  int maximum);
    void transactionBegun(const QString &system);
    void dataCommited(const QString &system, const QString &text);
    void systemInformation(const QString &system, const QString &systemId,
                           const QString &version);
    void systemRestartInProgress(const QString &system, const QString &reason);
    void configurationReloadInProgress(const QString &system, const QString &reason);
    void error(const QString &system, cvdb_api_msg_cid_t cid, const QString &text);
    void criticalError(const QString &system, cvdb_api_msg_cid_t cid, const QString &text);
    void statusChanged(const QString &system, CVDBServer::ServerStatus status,
                       const QString &statusText);
    void readyToRemove(const QString &system);
    void fileListReceived(const QUrl &directoryUrl, const QList<CVDBServerFile> &files);
    void callListHandler(cvdb_api_msg_cid_t cid, QUrl &url, QList<CVDBServerFile> &files);
    void callDownloadHandler(cvdb_api_msg_cid_t cid, QUrl &url, QByteArray *buffer);
    void callUploadHandler(cvdb_api_msg_cid_t cid, QUrl &url);
    // An upload that had started ended without its file in the store (the server refused a
    // step, the end failed, or the connection ended first); cid is the id the upload returned.
    // Its completion callback is never called.
    void uploadFailed(const QString &system, cvdb_api_msg_cid_t cid, const QString &text);

private slots:
    void onPermissionsChanged(quint64 first, quint64 second);
    // Remembers the key of a system logged in to for the first time (KnownSystemKeys).
    void onClientConnected();

private:
    struct Download;
    struct Upload;

    void setStatus(ServerStatus status);
    // Every connection expects the key remembered for its address: a server with another key
    // is sent no log-in.
    void connectClient(const QString &address, const QString &username, const QString &password);
    // Asks the client to end its connection; completes in onClientDisconnected either way.
    void endClientConnection();
    cvdb_api_msg_cid_t refuse(const QString &text);
    // Copies the entry, unregisters it and calls its slot through the given signal.
    void deliverCallback(uint cid, const char *signal, QUrl url, QByteArray *buffer);
    // Releases what a command of the file store holds (gathered entries, files), for a
    // command that ended in an error.
    void dropTransfer(cvdb_api_msg_cid_t cid, const QString &text);
    void dropAllTransfers();
    void finishUpload(cvdb_api_msg_cid_t startCid);
    // Takes the upload out of the tables; null when there is none.
    std::unique_ptr<Upload> takeUpload(cvdb_api_msg_cid_t startCid);
    QUrl fileUrl(uint directoryId, const QString &fileName) const;

    CVDB::Client *m_client;
    CVDB::Session *m_session;
    ServerStatus m_status = Disconnected;
    QList<Directory> m_directories;
    QHash<uint, QList<CVDBServerFile>> m_listings;
    QHash<uint, Callback> m_callbacks;
    QString m_name;
    bool m_useCompression = false;
    bool m_useProxy = false;
    int m_serverMajor = -1;
    int m_serverMinor = -1;
    bool m_debugMode = false;
    quint64 m_permissionWord1 = 0;
    // The remembered key the client was told to expect, lowercase hex; empty when none was.
    QString m_expectedKey;
    // What is wrong with the file of remembered keys when it cannot be used; the connection
    // then sends no log-in.
    QString m_keysProblem;
    // Set when the client reports its end; tells a disconnect request whether it completed.
    bool m_clientDisconnectSeen = false;

    // What the file-store commands in flight gather, by command id.
    QHash<cvdb_api_msg_cid_t, QList<Directory>> m_pendingDirectories;
    QHash<cvdb_api_msg_cid_t, QList<CVDBServerFile>> m_pendingListings;
    std::map<cvdb_api_msg_cid_t, std::unique_ptr<Download>> m_downloads;
    // Uploads by their start command's id, and the command each waits for.
    std::map<cvdb_api_msg_cid_t, std::unique_ptr<Upload>> m_uploads;
    QHash<cvdb_api_msg_cid_t, cvdb_api_msg_cid_t> m_uploadSteps;
};

} // namespace CVReportView

#endif
