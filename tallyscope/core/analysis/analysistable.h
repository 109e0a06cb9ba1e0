#ifndef ANALYSISTABLE_H
#define ANALYSISTABLE_H

#include <QSourceLocation>
#include <QString>
#include <QVariant>
#include <QVector>

namespace CV {
class DatabaseAccess;
}

// Writing the result tables of the analysis elements into the run database.
namespace AnalysisTable {

// A REAL value to bind; NULL for one that is not a finite number, which a database would
// refuse or store as something else.
QVariant number(double value);

// Inserts the rows, columns values each, with bound values. A failure is reported through
// the database access's queryError with its current error prefix and the location.
bool insertRows(CV::DatabaseAccess *database, const QString &table, int columns,
                const QVector<QVariant> &values, const QSourceLocation &location);

} // namespace AnalysisTable

#endif
