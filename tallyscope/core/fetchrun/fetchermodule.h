#ifndef CVREPORTVIEW_FETCHERMODULE_H
#define CVREPORTVIEW_FETCHERMODULE_H

#include "fetchstatus.h"
#include "ipcserializer.h"
#include "taskfield.h"

#include <QDomElement>
#include <QHash>
#include <QObject>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace CVReportView {

class TaskTreeModel;
class TempFileFetcherShell;

// One fetcher run of a template: owns its shell, gives each source a task id (0, 1, ...) and
// keeps the task row of every id, adds rows for the tasks the fetcher creates, writes every
// reported field into its row, and relays the shell's messages and status. Errors, critical
// errors and debug messages get "Fetcher <pid>: " in front.
class FetcherModule : public QObject
{
    Q_OBJECT

public:
    // The model is not owned.
    explicit FetcherModule(TaskTreeModel *model, QObject *parent = nullptr);
    ~FetcherModule() override;

    // The options, protocol version, launch, status, process id and stop of the run.
    TempFileFetcherShell *shell() const { return m_shell; }

    void addSource(const QDomElement &source, const QPersistentModelIndex &task);
    // From now on the fetcher's task reports are dropped: the run that showed them has been
    // cancelled or left behind, and its rows may be gone.
    void stopTaskReports();
    // Every error and critical error relayed so far, prefixed as relayed.
    QStringList errors() const { return m_errors; }
    // Invalid, with a line in the log, for an id the module does not know.
    QPersistentModelIndex getTaskForId(int id) const;
    static QString prefixText();

signals:
    void statusChanged(FetchStatus status);
    void finished(FetchStatus status);
    void debugMessage(QString text);
    void verbose(QString text, int id);
    void warning(QString text, int id);
    void error(QString text, int id);
    void errorCritical(QString text, int id);

public slots:
    // For a caller that feeds raw stream messages; not connected by the module.
    void onParsed(CV::IPCSerializer::MessageTypes type, int id, QVariant value);
    void onTaskStatus(CV::TaskField field, int id, QVariant value);
    void onTaskCreate(int id, int parentId);
    void onDebug(QString text);
    void onError(QString text, int id);
    void onErrorCritical(QString text, int id);

private:
    QString prefixed(const QString &text) const;

    QHash<int, QPersistentModelIndex> tasks;
    QStringList m_errors;
    TaskTreeModel *model;
    TempFileFetcherShell *m_shell;
    int nextTaskId = 0;
};

} // namespace CVReportView

#endif
