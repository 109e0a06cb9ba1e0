#ifndef CVDATAFETCHER_DATAFETCHER_H
#define CVDATAFETCHER_DATAFETCHER_H

#include "fetcherprofile.h"
#include "fetchstatus.h"
#include "ipcserializer.h"

#include "cvdb_api_msg.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

class QXmlStreamWriter;

namespace CV {
class DatabaseAccess;
}

namespace CVDB {
class Client;
class Session;
}

namespace CVDataFetcher {

class DataSource;
class FieldMapper;
class TaskTracker;

// Runs one fetch from log-in to the last source: owns the connection, the statistics session,
// the field mapper, the task tracker and the data sources, and keeps the run's FetchStatus.
// Its messages go into the stream through the task tracker; failures that end the run go out
// as errorCritical, always after the status has become aborted.
class DataFetcher : public QObject
{
    Q_OBJECT

public:
    DataFetcher(const FetcherProfile &profile, CV::IPCSerializer *serializer,
                QObject *parent = nullptr);
    ~DataFetcher() override;

    void setDebug(bool on) { debug = on; }
    void setReplaceNulls(bool on) { replaceNulls = on; }
    void setTasksEnabled(bool on) { tasksEnabled = on; }
    bool isTasksEnabled() const { return tasksEnabled; }
    void setInputFile(const QString &path) { inputFile = path; }
    // Not owned; open by the time the sources are loaded.
    void setDatabase(CV::DatabaseAccess *access) { database = access; }
    // The SHA-256 of the server's public key the connection must present (32 bytes); empty
    // accepts any key.
    void setServerKey(const QByteArray &fingerprint) { serverKey = fingerprint; }
    // How long connecting, the handshake and the log-in may each take, and how long the
    // server may then stay silent while the run waits for it; both in milliseconds.
    static const int defaultConnectLimitMs = 30000;
    static const int defaultIdleLimitMs = 300000;
    void setTimeLimits(int connectMs, int idleMs);

    FetchStatus fetchStatus() const { return status; }
    FieldMapper *fields() const { return fieldMapper; }
    // The field mapper's <mappings> element at the writer's position.
    void dumpFields(QXmlStreamWriter *writer) const;
    TaskTracker *tasks() const { return taskTracker; }

    void connectToServer(const QString &server, const QString &user, const QString &password);
    // Terminal statuses stick, except that aborted replaces finished: a run that failed must
    // not end with exit code 0.
    void setStatus(FetchStatus newStatus);
    // True also when there are no sources.
    bool allSourcesFinished() const;
    void loadSources();
    // Ends the run as aborted, with the message as its critical error.
    void abortRun(const QString &message);

signals:
    void errorCritical(const QString &message, int id = -1);
    void error(const QString &message, int id = -1);
    void statusChanged(FetchStatus status);
    void update(CV::IPCSerializer::MessageTypes type, int id, const QVariant &value);
    void quit();
    void fieldsReceived();

public slots:
    void onCVDBConnectionStatus(const QString &status, int completion);
    void onCVDBConnectionError(const QString &message);
    void onSystemInformation(const QString &systemid, const QString &distversion);
    void onDisconnected();
    void onSystemRestartInProgress(const QString &reason);
    void onConfigurationReloadInProgress(const QString &reason);
    void onError(cvdb_api_msg_cid_t msg, const QString &string);
    void onCriticalError(cvdb_api_msg_cid_t msg, const QString &string);
    void requestFields();
    void onFieldsReceived();
    void onLoadingFinished();

private slots:
    void onPhaseTimeout();
    void onIdleTimeout();
    void onConnected();
    void onServerActivity();
    void onSessionDestroyedByServer(cvdb_api_session_t id, const QString &reason);

private:
    // Compiled with each build's own forms of the client and the field mapper
    // (datafetcher_build.cpp).
    void createClient();
    // The fingerprint of the key the server showed, empty before the handshake.
    QByteArray seenServerKey() const;
    void dropConnection();
    void createFieldMapper();
    void fetchFields();
    void createSession();
    void noServerGiven();
    // "Server key: " and the fingerprint as 64 hex digits, after a log-in and when a pinned
    // key was refused: Tallyscope learns and checks the keys of systems from this line.
    void reportServerKey();

    const FetcherProfile profile;
    CVDB::Client *client = nullptr;
    CVDB::Session *session = nullptr;
    bool debug = false;
    CV::DatabaseAccess *database = nullptr;
    FieldMapper *fieldMapper = nullptr;
    TaskTracker *taskTracker = nullptr;
    QList<DataSource *> sources;
    QString inputFile;
    FetchStatus status = FetchStatusNotStarted;
    bool replaceNulls = false;
    bool tasksEnabled = true;
    QByteArray serverKey;
    // Until the log-in has ended: the limit of the phase the connection is in.
    QTimer phaseTimer;
    QString phaseText;
    // After it: the limit of the server's silence, restarted by every reply.
    QTimer idleTimer;

    // A transaction begins again after a detach; the run's fields and sources stay as loaded.
    bool fieldsRequested = false;
    bool sourcesLoaded = false;
    // Sources that finish while others are still being built must not end the run early.
    bool creatingSources = false;
    // connectToServer was given no address.
    bool serverMissing = false;
};

} // namespace CVDataFetcher

#endif
