#ifndef CVREPORTVIEW_SERVER_H
#define CVREPORTVIEW_SERVER_H

#include <QString>

namespace CVReportView {

// A system a template fetches from, kept by id in the Template.
struct Server
{
    QString address;
    // Id of the login whose credentials are used.
    QString login;
    // The server's protocol version; -1 when unknown.
    int majorVersion = -1;
    int minorVersion = -1;
};

} // namespace CVReportView

#endif
