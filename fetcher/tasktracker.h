#ifndef CVDATAFETCHER_TASKTRACKER_H
#define CVDATAFETCHER_TASKTRACKER_H

#include "progressstatus.h"

#include <QObject>
#include <QString>

namespace CV {
class IPCSerializer;
}

namespace CVDataFetcher {

// Hands out the fetcher's task ids above every id Tallyscope assigned, and is the one way by
// which the data fetcher and the sources write into the cvipc stream. With task reporting off
// (--notasks) task traffic is dropped; errors, warnings, verbose and debug lines still go out.
class TaskTracker : public QObject
{
    Q_OBJECT

public:
    explicit TaskTracker(CV::IPCSerializer *serializer, QObject *parent = nullptr);

    bool isEnabled() const { return enabled; }
    // The stream, for the writers of elements of their own (server errors of the sources).
    CV::IPCSerializer *ipcSerializer() const { return serializer; }
    void setEnabled(bool on) { enabled = on; }

    // The new id (always one above the highest in use), or -1 with reporting off. A negative
    // parent is reported and replaced by 0.
    int createTask(const QString &title, int parentId);
    // Accepts an id that Tallyscope assigned; ids must come in increasing order.
    bool registerTask(int id);

    void taskProgress(int id, const CV::ProgressStatus &status);
    void taskTime(int id, int time);
    void taskRows(int id, int rows);
    void taskRate(int id, int rate);
    void taskText(int id, const QString &text);

    void error(const QString &text, int id);
    void warning(const QString &text, int id);
    void verbose(const QString &text, int id);
    // Whether debug output is wanted is the caller's decision.
    void debug(const QString &text);

private:
    CV::IPCSerializer *serializer;
    int lastId = -1;
    bool enabled = true;
};

} // namespace CVDataFetcher

#endif
