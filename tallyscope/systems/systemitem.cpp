#include "systemitem.h"

#include <QDomDocument>

namespace CVReportView {

SystemItem::SystemItem(CVListViewItem *parent, ReportSystemManager *manager,
                       const QString &name)
    : SystemTreeItem(parent, manager, name, "server.png")
{
}

SystemItem::~SystemItem()
{
    releaseCurrent();
}

QDomElement SystemItem::toXmlElement(QDomDocument &document) const
{
    const auto flag = [](bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); };
    QDomElement element = document.createElement(QStringLiteral("system"));
    element.setAttribute(QStringLiteral("name"), text(0));
    element.setAttribute(QStringLiteral("address"), address);
    element.setAttribute(QStringLiteral("username"), username);
    element.setAttribute(QStringLiteral("password"), password);
    element.setAttribute(QStringLiteral("autoconnect"), flag(autoconnect));
    element.setAttribute(QStringLiteral("defaultview"), defaultview);
    element.setAttribute(QStringLiteral("usecompression"), flag(usecompression));
    element.setAttribute(QStringLiteral("private"), identity(parent()));
    element.setAttribute(QStringLiteral("syncedsystems"), syncedsystems.join(QLatin1Char(',')));
    element.setAttribute(QStringLiteral("differentpasswords"), flag(differentpasswords));
    element.setAttribute(QStringLiteral("useproxy"), flag(useproxy));
    return element;
}

QDomElement SystemItem::dragElement(QDomDocument &document) const
{
    return toXmlElement(document);
}

} // namespace CVReportView
