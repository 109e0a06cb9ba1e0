#ifndef CVREPORTVIEW_TASKTREEMODEL_H
#define CVREPORTVIEW_TASKTREEMODEL_H

#include "progressstatus.h"
#include "taskfield.h"

#include <QAbstractItemModel>
#include <QPersistentModelIndex>
#include <QString>

#include <memory>

namespace CVReportView {

class TaskItem;

// The tasks of a template run, one row per task and one column per CV::TaskField. Every
// write goes through setData with the edit role, which keeps each parent's progress at the
// mean of its children's and its rows at their sum, and reports the overall progress (0 to
// 100) through progressMinimum/progressValue/progressMaximum. Users keep rows as persistent
// indexes of column 0 and reach the other fields as siblings.
class TaskTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit TaskTreeModel(QObject *parent = nullptr);
    ~TaskTreeModel() override;

    // The texts every writer of task rows puts into the status column.
    const QString notStartedText;
    const QString startedText;
    const QString doneText;
    const QString failedText;
    const QString canceledText;
    const QString skippedText;
    const QString awaitingServerText;

    // The index's task, or the invisible root for an invalid index.
    TaskItem *itemFromIndex(const QModelIndex &index) const;

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QModelIndex index(int row, int column,
                      const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value,
                 int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    // Appends a task at progress (0, 0, 100) under parent (top level when invalid) and returns
    // its column-0 index; invalid when it cannot be inserted.
    QPersistentModelIndex addTask(const QString &title,
                                  const QPersistentModelIndex &parent = QPersistentModelIndex());
    void clear();

    // How the run ended when it did not finish: one of the status texts ("Canceled",
    // "Failed"); empty while it runs and once it has finished.
    QString runOutcome() const { return m_runOutcome; }
    void setRunOutcome(const QString &text);

signals:
    void progressMinimum(int minimum);
    void progressMaximum(int maximum);
    void progressValue(int value);
    void runOutcomeChanged(const QString &text);

private:
    std::unique_ptr<TaskItem> m_root;
    QString m_runOutcome;
};

} // namespace CVReportView

#endif
