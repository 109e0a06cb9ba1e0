#include "rundatabase_p.h"

#include "databaseaccess.h"

namespace CVReportView {

QSqlDatabase runDatabase(const CV::DatabaseAccess *access)
{
    // The name under which DatabaseAccess registers its connection.
    return QSqlDatabase::database(QStringLiteral("cvclient-") + QString::number(qintptr(access)),
                                  true);
}

} // namespace CVReportView
