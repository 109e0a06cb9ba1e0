#ifndef CVREPORTVIEW_LOGIN_H
#define CVREPORTVIEW_LOGIN_H

#include <QString>

namespace CVReportView {

// Credentials of a template's login, kept by id in the Template.
struct Login
{
    QString username;
    QString password;
};

} // namespace CVReportView

#endif
