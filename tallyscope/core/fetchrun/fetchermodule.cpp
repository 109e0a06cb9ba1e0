#include "fetchermodule.h"

#include "cvsingleton.h"
#include "log.h"
#include "tasktreemodel.h"
#include "tempfilefetchershell.h"

#include <QSourceLocation>

namespace CVReportView {

FetcherModule::FetcherModule(TaskTreeModel *model, QObject *parent)
    : QObject(parent), model(model), m_shell(new TempFileFetcherShell(this))
{
    connect(m_shell, &FetcherShell::statusChanged, this, &FetcherModule::statusChanged,
            Qt::DirectConnection);
    connect(m_shell, &FetcherShell::finished, this, &FetcherModule::finished,
            Qt::DirectConnection);
    connect(m_shell, &FetcherShell::taskCreate, this, &FetcherModule::onTaskCreate,
            Qt::DirectConnection);
    connect(m_shell, &FetcherShell::taskStatus, this, &FetcherModule::onTaskStatus,
            Qt::DirectConnection);
    connect(m_shell, &FetcherShell::debugMessage, this, &FetcherModule::onDebug,
            Qt::DirectConnection);
    connect(m_shell, &FetcherShell::error, this, &FetcherModule::onError, Qt::DirectConnection);
    connect(m_shell, &FetcherShell::errorCritical, this, &FetcherModule::onErrorCritical,
            Qt::DirectConnection);
    connect(m_shell, &FetcherShell::warning, this, &FetcherModule::warning,
            Qt::DirectConnection);
    connect(m_shell, &FetcherShell::verbose, this, &FetcherModule::verbose,
            Qt::DirectConnection);
}

FetcherModule::~FetcherModule() = default;

QString FetcherModule::prefixText()
{
    return tr("Fetcher %1: %2");
}

QString FetcherModule::prefixed(const QString &text) const
{
    return prefixText().arg(QString::number(m_shell->pid()), text);
}

void FetcherModule::addSource(const QDomElement &source, const QPersistentModelIndex &task)
{
    const int id = nextTaskId++;
    tasks.insert(id, task);
    m_shell->addSource(source, id);
}

void FetcherModule::stopTaskReports()
{
    disconnect(m_shell, &FetcherShell::taskCreate, this, &FetcherModule::onTaskCreate);
    disconnect(m_shell, &FetcherShell::taskStatus, this, &FetcherModule::onTaskStatus);
}

QPersistentModelIndex FetcherModule::getTaskForId(int id) const
{
    const auto it = tasks.constFind(id);
    if (it != tasks.constEnd())
        return it.value();
    CVSingleton<Log>::instance()->addMsg(
        QStringLiteral("FetcherModule::getTaskForId: Unable to locate task for id: %1").arg(id),
        Log::Error, QSourceLocation());
    return QPersistentModelIndex();
}

void FetcherModule::onTaskCreate(int id, int parentId)
{
    tasks.insert(id, model->addTask(QString(), getTaskForId(parentId)));
}

void FetcherModule::onTaskStatus(CV::TaskField field, int id, QVariant value)
{
    const QPersistentModelIndex task = getTaskForId(id);
    model->setData(task.sibling(task.row(), field), value, Qt::EditRole);
}

void FetcherModule::onDebug(QString text)
{
    emit debugMessage(prefixed(text));
}

void FetcherModule::onError(QString text, int id)
{
    m_errors << prefixed(text);
    emit error(m_errors.last(), id);
}

void FetcherModule::onErrorCritical(QString text, int id)
{
    m_errors << prefixed(text);
    emit errorCritical(m_errors.last(), id);
}

void FetcherModule::onParsed(CV::IPCSerializer::MessageTypes type, int id, QVariant value)
{
    const QString text = prefixed(value.toString());
    switch (type) {
    case CV::IPCSerializer::MessageTypeError:
        m_errors << text;
        emit error(text, id);
        break;
    case CV::IPCSerializer::MessageTypeWarning:
        emit warning(text, id);
        break;
    case CV::IPCSerializer::MessageTypeVerbose:
        emit verbose(text, id);
        break;
    case CV::IPCSerializer::MessageTypeDebug:
        emit debugMessage(text);
        break;
    default:
        break;
    }
}

} // namespace CVReportView
