#ifndef CVREPORTVIEW_TASKITEM_H
#define CVREPORTVIEW_TASKITEM_H

#include "progressstatus.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace CVReportView {

// One task of the task tree: its columns and its children, which it owns.
class TaskItem
{
public:
    explicit TaskItem(TaskItem *parent = nullptr);
    ~TaskItem();
    TaskItem(const TaskItem &) = delete;
    TaskItem &operator=(const TaskItem &) = delete;

    // Null when row is outside the children.
    TaskItem *child(int row) const;
    int childCount() const;
    TaskItem *parent() const { return m_parent; }
    int columnCount() const;
    // Position among the parent's children; 0 without parent.
    int row() const;

    // The value of a column (CV::TaskField); invalid for the bytes column, which holds nothing.
    QVariant data(int column) const;
    // False, with nothing changed, for a value of a type the column does not take. Negative
    // parts of a progress value keep the stored parts.
    bool setData(int column, const QVariant &value);

    bool insertChildren(int row, int count);
    bool removeChildren(int row, int count);

    // Own fraction without children, else the mean of the children's own fractions.
    double progressFraction() const;
    // Own rows without children, else the sum of the children's own rows.
    int rowsTotal() const;

private:
    std::vector<std::unique_ptr<TaskItem>> m_children;
    QString m_title;
    CV::ProgressStatus m_progress;
    QString m_statusText;
    int m_time = 0;
    int m_rate = 0;
    int m_rows = 0;
    TaskItem *m_parent;
};

} // namespace CVReportView

#endif
