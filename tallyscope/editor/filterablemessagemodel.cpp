#include "filterablemessagemodel.h"

#include "messageitem.h"
#include "messagemodel.h"

namespace CVReportView {

FilterableMessageModel::FilterableMessageModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(true);
}

bool FilterableMessageModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QVariant type = sourceModel()->data(
            sourceModel()->index(sourceRow, MessageModel::ColumnType, sourceParent));
    if (type.userType() != qMetaTypeId<MessageItem::MessageTypes>())
        return false;
    switch (type.value<MessageItem::MessageTypes>()) {
    case MessageItem::Verbose:
        return showVerbose;
    case MessageItem::Warning:
        return showWarning;
    case MessageItem::Error:
        return showError;
    case MessageItem::Info:
        return showInfo;
    }
    return false;
}

} // namespace CVReportView
