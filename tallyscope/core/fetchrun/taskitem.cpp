#include "taskitem.h"

#include "taskfield.h"

#include <QtDebug>

#include <algorithm>
#include <limits>

namespace CVReportView {

namespace {

const int columns = CV::TaskFieldBytes + 1;

} // namespace

TaskItem::TaskItem(TaskItem *parent)
    : m_parent(parent)
{
}

TaskItem::~TaskItem() = default;

TaskItem *TaskItem::child(int row) const
{
    if (row < 0 || row >= childCount())
        return nullptr;
    return m_children[size_t(row)].get();
}

int TaskItem::childCount() const
{
    return int(m_children.size());
}

int TaskItem::columnCount() const
{
    return columns;
}

int TaskItem::row() const
{
    if (!m_parent)
        return 0;
    const auto &siblings = m_parent->m_children;
    const auto it = std::find_if(siblings.begin(), siblings.end(),
                                 [this](const std::unique_ptr<TaskItem> &item) {
                                     return item.get() == this;
                                 });
    return it == siblings.end() ? -1 : int(it - siblings.begin());
}

QVariant TaskItem::data(int column) const
{
    switch (column) {
    case CV::TaskFieldTitle:
        return m_title;
    case CV::TaskFieldProgress:
        return QVariant::fromValue(m_progress);
    case CV::TaskFieldStatus:
        return m_statusText;
    case CV::TaskFieldTime:
        return m_time;
    case CV::TaskFieldRate:
        return m_rate;
    case CV::TaskFieldRows:
        return m_rows;
    case CV::TaskFieldBytes:
        return QVariant();
    default:
        qWarning() << "Warning: TaskItem::data ( column =" << column
                   << "), unknown column index.";
        return QVariant();
    }
}

bool TaskItem::setData(int column, const QVariant &value)
{
    const int type = value.userType();
    switch (column) {
    case CV::TaskFieldTitle:
        if (type != QMetaType::QString)
            return false;
        m_title = value.toString();
        return true;
    case CV::TaskFieldProgress: {
        if (type != qMetaTypeId<CV::ProgressStatus>())
            return false;
        const CV::ProgressStatus progress = value.value<CV::ProgressStatus>();
        if (progress.minimum >= 0)
            m_progress.minimum = progress.minimum;
        if (progress.value >= 0)
            m_progress.value = progress.value;
        if (progress.maximum >= 0)
            m_progress.maximum = progress.maximum;
        return true;
    }
    case CV::TaskFieldStatus:
        if (type != QMetaType::QString)
            return false;
        m_statusText = value.toString();
        return true;
    case CV::TaskFieldTime:
        if (type != QMetaType::Int)
            return false;
        m_time = value.toInt();
        return true;
    case CV::TaskFieldRate:
        if (type != QMetaType::Int)
            return false;
        m_rate = value.toInt();
        return true;
    case CV::TaskFieldRows:
        m_rows = value.toInt();
        return true;
    default:
        return false;
    }
}

bool TaskItem::insertChildren(int row, int count)
{
    if (row < 0 || row > childCount())
        return false;
    for (int i = 0; i < count; ++i)
        m_children.insert(m_children.begin() + row + i, std::make_unique<TaskItem>(this));
    return true;
}

bool TaskItem::removeChildren(int row, int count)
{
    if (row < 0 || qint64(row) + count > childCount())
        return false;
    if (count < 1)
        return true;
    m_children.erase(m_children.begin() + row, m_children.begin() + row + count);
    return true;
}

double TaskItem::progressFraction() const
{
    if (m_children.empty())
        return m_progress.fraction();
    double sum = 0;
    for (const auto &child : m_children)
        sum += child->m_progress.fraction();
    return sum / double(m_children.size());
}

int TaskItem::rowsTotal() const
{
    if (m_children.empty())
        return m_rows;
    // Summed in 64 bits and held at the int range: many large sources must not wrap around.
    qint64 sum = 0;
    for (const auto &child : m_children)
        sum += child->m_rows;
    return int(qBound<qint64>(std::numeric_limits<int>::min(), sum,
                              std::numeric_limits<int>::max()));
}

} // namespace CVReportView
