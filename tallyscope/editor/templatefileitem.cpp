#include "templatefileitem.h"

#include <QCoreApplication>

#include <algorithm>

namespace CVReportView {

TemplateFileItem::TemplateFileItem(TemplateFileItem *parent) : m_parent(parent) {}

TemplateFileItem::~TemplateFileItem()
{
    qDeleteAll(children);
}

void TemplateFileItem::appendChild(TemplateFileItem *child)
{
    children.append(child);
}

void TemplateFileItem::insertChild(int row, TemplateFileItem *child)
{
    children.insert(row, child);
}

TemplateFileItem *TemplateFileItem::takeChild(int row)
{
    if (row < 0 || row >= children.size())
        return nullptr;
    return children.takeAt(row);
}

void TemplateFileItem::deleteChildren()
{
    qDeleteAll(children);
    children.clear();
}

TemplateFileItem *TemplateFileItem::child(int row) const
{
    return row >= 0 && row < children.size() ? children.at(row) : nullptr;
}

int TemplateFileItem::row() const
{
    if (!m_parent)
        return 0;
    return m_parent->children.indexOf(const_cast<TemplateFileItem *>(this));
}

QString TemplateFileItem::data(int) const
{
    return name;
}

void TemplateFileItem::sortChildren(Qt::SortOrder order)
{
    for (TemplateFileItem *child : qAsConst(children))
        child->sortChildren(order);
    std::sort(children.begin(), children.end(),
              order == Qt::AscendingOrder ? lessThan : greaterThan);
}

QString TemplateFileItem::typeName(ItemType type)
{
    switch (type) {
    case LocalDirectory:
        return QCoreApplication::translate("QObject", "local directory");
    case ServerRoot:
        return QCoreApplication::translate("QObject", "server root");
    case Server:
        return QCoreApplication::translate("QObject", "server");
    case ServerDirectory:
        return QCoreApplication::translate("QObject", "server directory");
    default:
        return QCoreApplication::translate("QObject", "none");
    }
}

bool lessThan(const TemplateFileItem *a, const TemplateFileItem *b)
{
    return QString::localeAwareCompare(a->name, b->name) < 0;
}

bool greaterThan(const TemplateFileItem *a, const TemplateFileItem *b)
{
    return QString::localeAwareCompare(a->name, b->name) > 0;
}

} // namespace CVReportView
