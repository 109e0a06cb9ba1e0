#ifndef CVREPORTVIEW_FILTERABLEMESSAGEMODEL_H
#define CVREPORTVIEW_FILTERABLEMESSAGEMODEL_H

#include <QSortFilterProxyModel>

namespace CVReportView {

// One panel's view of the shared MessageModel: a switch per message type. Verbose messages are
// hidden at first. After changing a switch, call invalidateFilter().
class FilterableMessageModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit FilterableMessageModel(QObject *parent = nullptr);

    bool showVerbose = false;
    bool showInfo = true;
    bool showWarning = true;
    bool showError = true;

    using QSortFilterProxyModel::invalidateFilter;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};

} // namespace CVReportView

#endif
