#include "datasetview.h"

#include "databaseaccess.h"
#include "rundatabase_p.h"
#include "views_p.h"

#include <QSaveFile>
#include <QSqlRecord>
#include <QTextStream>

namespace CVReportView {

namespace {

// A field as RFC 4180 has it: in double quotes, its quotes doubled, when it holds a
// separator, a quote or a line break; as it is otherwise.
QString csvField(const QString &value)
{
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"'))
        && !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

bool DataSetView::exportCSV(const QString &table, const QString &fileName,
                            const QStringList &columns, const QSourceLocation &location)
{
    if (table.isEmpty() || fileName.isEmpty())
        return false;
    // The file is replaced only by a complete export.
    QSaveFile file(fileName);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        viewsLog(tr("Unable to open %1 for CSV export: %2").arg(fileName, file.errorString()),
                 Log::Error);
        return false;
    }
    QTextStream out(&file);
    out.setCodec("UTF-8");
    if (!writeCSV(out, table, columns, location)) {
        file.cancelWriting();
        return false;
    }
    out.flush();
    if (out.status() != QTextStream::Ok || !file.commit()) {
        viewsLog(tr("Unable to write CSV data to %1: %2").arg(fileName, file.errorString()),
                 Log::Error);
        return false;
    }
    return true;
}

bool DataSetView::writeCSV(QTextStream &out, const QString &table, const QStringList &columns,
                           const QSourceLocation &location)
{
    QStringList selected;
    for (const QString &column : columns)
        selected << quotedIdentifier(column);
    const QString selectList =
        selected.isEmpty() ? QStringLiteral("*") : selected.join(QLatin1String(", "));
    db->setErrorPrefix(tr("Unable to select data for CSV export."));
    db->executeQuery(
        QStringLiteral("SELECT %1 FROM %2;").arg(selectList, quotedIdentifier(table)), location);
    if (db->hasError())
        return false;
    // Row by row: a table of any size goes out without being held in memory.
    while (db->next()) {
        const QSqlRecord record = db->record();
        for (int i = 0; i < record.count(); ++i) {
            if (i > 0)
                out << QLatin1Char(',');
            out << csvField(record.value(i).toString());
        }
        out << QLatin1Char('\n');
    }
    db->finish();
    out << QLatin1Char('\n');
    return true;
}

} // namespace CVReportView
