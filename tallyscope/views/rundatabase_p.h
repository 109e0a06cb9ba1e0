#ifndef CVREPORTVIEW_RUNDATABASE_P_H
#define CVREPORTVIEW_RUNDATABASE_P_H

#include "sqlidentifier.h"

#include <QSqlDatabase>
#include <QString>

namespace CV {
class DatabaseAccess;
}

// The run database as the database view reaches it beside the template's access object.
namespace CVReportView {

// The access object's named Qt SQL connection, opened when it was added but not yet opened.
QSqlDatabase runDatabase(const CV::DatabaseAccess *access);

} // namespace CVReportView

#endif
