#ifndef CVREPORTVIEW_ELEMENTVIEWITEM_H
#define CVREPORTVIEW_ELEMENTVIEWITEM_H

#include <QStandardItem>

namespace CVReportView {

// An entry of the element palette: not editable, drag-enabled.
class ElementViewItem : public QStandardItem
{
public:
    ElementViewItem(const QIcon &icon, const QString &name);
    explicit ElementViewItem(const QString &name);
};

} // namespace CVReportView

#endif
