#include "tasktreemodel.h"

#include "cvsingleton.h"
#include "log.h"
#include "taskitem.h"

#include <QSourceLocation>
#include <QtDebug>

#include <cmath>
#include <limits>

namespace CVReportView {

namespace {

// A fraction as a whole percentage, truncated, held at the int range (a task whose maximum
// equals its minimum counts its value whole, which may be far above 100 %).
int truncatedPercent(double fraction)
{
    const double percent = std::trunc(fraction * 100.0);
    if (!(percent > std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (percent > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return int(percent);
}

} // namespace

TaskTreeModel::TaskTreeModel(QObject *parent)
    : QAbstractItemModel(parent),
      notStartedText(tr("Not Started")),
      startedText(tr("Started")),
      doneText(tr("Done")),
      failedText(tr("Failed")),
      canceledText(QStringLiteral("Canceled")),
      skippedText(tr("Skipped")),
      awaitingServerText(tr("Awaiting server response")),
      m_root(std::make_unique<TaskItem>())
{
}

TaskTreeModel::~TaskTreeModel() = default;

TaskItem *TaskTreeModel::itemFromIndex(const QModelIndex &index) const
{
    if (index.isValid() && index.internalPointer())
        return static_cast<TaskItem *>(index.internalPointer());
    return m_root.get();
}

Qt::ItemFlags TaskTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QModelIndex TaskTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    TaskItem *child = itemFromIndex(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex TaskTreeModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    TaskItem *parentItem = itemFromIndex(index)->parent();
    if (!parentItem || parentItem == m_root.get())
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem);
}

int TaskTreeModel::rowCount(const QModelIndex &parent) const
{
    // Only the first column of a task has children, as views and proxies expect of a tree.
    if (parent.column() > 0)
        return 0;
    return itemFromIndex(parent)->childCount();
}

int TaskTreeModel::columnCount(const QModelIndex &) const
{
    return m_root->columnCount();
}

QVariant TaskTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return itemFromIndex(index)->data(index.column());
}

QVariant TaskTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case CV::TaskFieldTitle:
        return tr("Task");
    case CV::TaskFieldProgress:
        return tr("Progress");
    case CV::TaskFieldStatus:
        return tr("Status");
    case CV::TaskFieldTime:
        return tr("Time");
    case CV::TaskFieldRate:
        return tr("Rate");
    case CV::TaskFieldRows:
        return tr("Rows");
    default:
        return QVariant();
    }
}

bool TaskTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid()) {
        qWarning("Warning: Invalid index supplied to TaskTreeModel::setData (), ignoring.");
        return false;
    }
    if (role != Qt::EditRole)
        return false;

    const bool result = itemFromIndex(index)->setData(index.column(), value);
    const QModelIndex parentIndex = index.parent();
    if (index.column() == CV::TaskFieldProgress) {
        if (!parentIndex.isValid()) {
            const int percent = truncatedPercent(m_root->progressFraction());
            emit progressMinimum(0);
            emit progressValue(percent);
            emit progressMaximum(100);
        } else {
            CV::ProgressStatus mean;
            mean.value = truncatedPercent(itemFromIndex(parentIndex)->progressFraction());
            setData(parentIndex.sibling(parentIndex.row(), CV::TaskFieldProgress),
                    QVariant::fromValue(mean), Qt::EditRole);
        }
    } else if (index.column() == CV::TaskFieldRows && parentIndex.isValid()) {
        setData(parentIndex.sibling(parentIndex.row(), CV::TaskFieldRows),
                itemFromIndex(parentIndex)->rowsTotal(), Qt::EditRole);
    }
    if (result)
        emit dataChanged(index, index);
    return result;
}

bool TaskTreeModel::insertRows(int row, int count, const QModelIndex &parent)
{
    // Checked before the views hear of rows that would not come.
    TaskItem *parentItem = itemFromIndex(parent);
    if (row < 0 || row > parentItem->childCount() || count < 1 || parent.column() > 0)
        return false;
    beginInsertRows(parent, row, row + count - 1);
    const bool inserted = parentItem->insertChildren(row, count);
    endInsertRows();
    return inserted;
}

bool TaskTreeModel::removeRows(int row, int count, const QModelIndex &parent)
{
    TaskItem *parentItem = itemFromIndex(parent);
    if (count < 1 || row < 0 || qint64(row) + count > parentItem->childCount()
        || parent.column() > 0)
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    parentItem->removeChildren(row, count);
    endRemoveRows();
    return true;
}

QPersistentModelIndex TaskTreeModel::addTask(const QString &title,
                                             const QPersistentModelIndex &parent)
{
    // Rows hang below the first column of their parent.
    const QModelIndex parentIndex = parent.isValid() ? parent.sibling(parent.row(), 0)
                                                     : QModelIndex();
    const int row = rowCount(parentIndex);
    if (!insertRows(row, 1, parentIndex))
        return QPersistentModelIndex();
    setData(index(row, CV::TaskFieldTitle, parentIndex), title, Qt::EditRole);
    setData(index(row, CV::TaskFieldProgress, parentIndex),
            QVariant::fromValue(CV::ProgressStatus()), Qt::EditRole);
    return QPersistentModelIndex(index(row, CV::TaskFieldTitle, parentIndex));
}

void TaskTreeModel::setRunOutcome(const QString &text)
{
    if (m_runOutcome == text)
        return;
    m_runOutcome = text;
    emit runOutcomeChanged(text);
}

void TaskTreeModel::clear()
{
    const int rows = rowCount();
    if (rows < 1)
        return;
    if (!removeRows(0, rows, QModelIndex()))
        CVSingleton<Log>::instance()->addMsg(QStringLiteral("Unable to clear progress."),
                                             Log::Error, QSourceLocation());
}

} // namespace CVReportView
