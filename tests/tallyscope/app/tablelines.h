#ifndef TABLELINES_H
#define TABLELINES_H

// What a CSV export of a table must hold, read from the run database through the test's own
// connection, and what it does hold.

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

// The rows of the table's columns (all, when none are given), named exactly as the database
// lists them, each as the line an export writes of values without commas or quotes; sorted.
inline QStringList tableLines(const QSqlDatabase &db, const QString &table,
                              const QStringList &columns)
{
    const auto quoted = [](QString name) {
        return QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\""))
               + QLatin1Char('"');
    };
    QStringList names;
    for (const QString &column : columns)
        names << quoted(column);
    QSqlQuery query(db);
    const QString select = names.isEmpty() ? QStringLiteral("*") : names.join(QLatin1String(", "));
    if (!query.exec(QStringLiteral("SELECT %1 FROM %2").arg(select, quoted(table))))
        return { QStringLiteral("error: ") + query.lastError().text() };
    QStringList lines;
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < query.record().count(); ++i)
            values << query.value(i).toString();
        lines << values.join(QLatin1Char(','));
    }
    lines.sort();
    return lines;
}

// The lines of an exported CSV file, without the empty line that ends it; sorted.
inline QStringList csvLines(const QString &path)
{
    QFile csv(path);
    if (!csv.open(QIODevice::ReadOnly))
        return { path + QStringLiteral(": ") + csv.errorString() };
    QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'),
                                                               Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

#endif // TABLELINES_H
