#ifndef SYSTEMITEM_H
#define SYSTEMITEM_H

#include "systemtreeitem.h"

#include <QDomElement>
#include <QString>
#include <QStringList>

namespace CVReportView {

// A system in the system manager's tree; its name is the text of column 0. Systems stand
// only inside folders and take no drops.
class SystemItem : public SystemTreeItem
{
public:
    SystemItem(CVListViewItem *parent, ReportSystemManager *manager,
               const QString &name = QString());

    ~SystemItem() override;

    Kind kind() const override { return SystemKind; }

    // The "system" element of this item, "private" naming its parent.
    QDomElement toXmlElement(QDomDocument &document) const;

    QString address;
    QString username;
    QString password;
    bool autoconnect = false;
    QString defaultview;
    bool usecompression = false;
    QStringList syncedsystems;
    bool differentpasswords = false;
    bool useproxy = false;

protected:
    QDomElement dragElement(QDomDocument &document) const override;
};

} // namespace CVReportView

#endif
