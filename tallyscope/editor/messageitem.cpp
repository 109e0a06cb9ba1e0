#include "messageitem.h"

namespace CVReportView {

MessageItem::MessageItem()
{
    location.setLine(-1);
    location.setColumn(-1);
}

QString MessageItem::typeName(MessageTypes type)
{
    switch (type) {
    case Warning:
        return tr("Warning");
    case Error:
        return tr("Error");
    case Info:
        return tr("Info");
    default:
        return tr("Verbose");
    }
}

} // namespace CVReportView
