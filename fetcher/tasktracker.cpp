#include "tasktracker.h"

#include "ipcserializer.h"

namespace CVDataFetcher {

TaskTracker::TaskTracker(CV::IPCSerializer *serializer, QObject *parent)
    : QObject(parent), serializer(serializer)
{
}

int TaskTracker::createTask(const QString &title, int parentId)
{
    if (!enabled)
        return -1;
    if (parentId < 0) {
        warning(QStringLiteral("Failed to create task %1, invalid parent id: %2")
                    .arg(title).arg(parentId),
                -1);
        parentId = 0;
    }
    const int id = ++lastId;
    serializer->taskCreate(id, parentId);
    serializer->taskTitle(id, title);
    return id;
}

bool TaskTracker::registerTask(int id)
{
    if (!enabled)
        return false;
    if (id < 0) {
        warning(QStringLiteral("Failed to register task %1: ID is invalid.").arg(id), id);
        return false;
    }
    if (id > lastId) {
        lastId = id;
        return true;
    }
    warning(QStringLiteral("Failed to register task %1: ID already in use.").arg(id), id);
    return false;
}

void TaskTracker::taskProgress(int id, const CV::ProgressStatus &status)
{
    if (enabled)
        serializer->taskProgress(id, status);
}

void TaskTracker::taskTime(int id, int time)
{
    if (enabled)
        serializer->taskTime(id, time);
}

void TaskTracker::taskRows(int id, int rows)
{
    if (enabled)
        serializer->taskRows(id, rows);
}

void TaskTracker::taskRate(int id, int rate)
{
    if (enabled)
        serializer->taskRate(id, rate);
}

void TaskTracker::taskText(int id, const QString &text)
{
    if (enabled)
        serializer->taskText(id, text);
}

void TaskTracker::error(const QString &text, int id)
{
    serializer->error(id, text);
}

void TaskTracker::warning(const QString &text, int id)
{
    serializer->warning(id, text);
}

void TaskTracker::verbose(const QString &text, int id)
{
    serializer->verbose(id, text);
}

void TaskTracker::debug(const QString &text)
{
    serializer->debug(text);
}

} // namespace CVDataFetcher
