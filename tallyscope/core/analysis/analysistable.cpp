#include "analysistable.h"

#include "databaseaccess.h"

#include <QStringList>

#include <cmath>

namespace AnalysisTable {

QVariant number(double value)
{
    return std::isfinite(value) ? QVariant(value) : QVariant(QVariant::Double);
}

bool insertRows(CV::DatabaseAccess *database, const QString &table, int columns,
                const QVector<QVariant> &values, const QSourceLocation &location)
{
    if (values.isEmpty())
        return true;
    QStringList placeholders;
    for (int i = 0; i < columns; ++i)
        placeholders << QStringLiteral("?");
    const QString insert =
        QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, placeholders.join(", "));
    return database->prepareQuery(insert, location) && database->executeRows(values, columns);
}

} // namespace AnalysisTable
