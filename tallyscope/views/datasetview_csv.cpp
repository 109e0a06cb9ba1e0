#include "datasetview.h"

#include "databaseaccess.h"
#include "exportfile.h"
#include "rundatabase_p.h"
#include "views_p.h"

#include <QIODevice>
#include <QSaveFile>

#include <cstring>

namespace CVReportView {

namespace {

// Bytes gathered before they go to the device in one write.
const int csvChunkBytes = 256 * 1024;

bool needsQuotes(const char *field, int size)
{
    for (int i = 0; i < size; ++i) {
        const char c = field[i];
        if (c == ',' || c == '"' || c == '\n' || c == '\r')
            return true;
    }
    return false;
}

// A field as RFC 4180 has it, written at to, which has room for twice its size and two:
// in double quotes, its quotes doubled, when it holds a separator, a quote or a line break;
// as it is otherwise. The bytes are UTF-8, whose multi-byte characters hold none of these.
// Where the field ends.
char *writeCsvField(char *to, const char *field, int size)
{
    if (!needsQuotes(field, size)) {
        std::memcpy(to, field, size_t(size));
        return to + size;
    }
    *to++ = '"';
    for (int i = 0; i < size; ++i) {
        if (field[i] == '"')
            *to++ = '"';
        *to++ = field[i];
    }
    *to++ = '"';
    return to;
}

} // namespace

bool DataSetView::exportCSV(const QString &table, const QString &fileName,
                            const QStringList &columns, const QSourceLocation &location,
                            QString *error)
{
    if (error)
        error->clear();
    if (table.isEmpty() || fileName.isEmpty())
        return false;
    // The file is replaced only by a complete export; an earlier one stays otherwise.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        viewsLog(tr("Unable to open %1 for CSV export: %2").arg(fileName, file.errorString()),
                 Log::Error);
        if (error)
            *error = file.errorString();
        return false;
    }
    if (!writeCSV(&file, table, columns, location)) {
        // A statement that failed has been reported; a write that failed is reported here.
        if (!db->hasError()) {
            viewsLog(tr("Unable to write CSV data to %1: %2").arg(fileName, file.errorString()),
                     Log::Error);
            if (error)
                *error = file.errorString();
        }
        discardExportFile(file);
        return false;
    }
    QString failure;
    if (!commitExportFile(file, &failure)) {
        viewsLog(tr("Unable to write CSV data to %1: %2").arg(fileName, failure), Log::Error);
        if (error)
            *error = failure;
        return false;
    }
    return true;
}

bool DataSetView::writeCSV(QIODevice *out, const QString &table, const QStringList &columns,
                           const QSourceLocation &location)
{
    QStringList selected;
    for (const QString &column : columns)
        selected << quotedIdentifier(column);
    const QString selectList =
        selected.isEmpty() ? QStringLiteral("*") : selected.join(QLatin1String(", "));
    db->setErrorPrefix(tr("Unable to select data for CSV export."));
    // Forward only and row by row: a table of any size goes out without being held.
    db->executeQuery(
        QStringLiteral("SELECT %1 FROM %2;").arg(selectList, quotedIdentifier(table)), location,
        CV::DatabaseAccess::ForwardOnly);
    if (db->hasError())
        return false;
    QByteArray chunk;
    chunk.reserve(csvChunkBytes + csvChunkBytes / 4);
    QByteArray texts;
    QVector<int> ends;
    bool written = true;
    while (written && db->nextAsText(&texts, &ends)) {
        const int at = chunk.size();
        // Room for the row with every field quoted and every byte doubled.
        chunk.resize(at + 2 * texts.size() + 3 * ends.size() + 1);
        char *const begin = chunk.data();
        char *to = begin + at;
        int start = 0;
        for (int i = 0; i < ends.size(); ++i) {
            if (i > 0)
                *to++ = ',';
            to = writeCsvField(to, texts.constData() + start, ends.at(i) - start);
            start = ends.at(i);
        }
        *to++ = '\n';
        chunk.resize(int(to - begin));
        if (chunk.size() >= csvChunkBytes) {
            written = writeExportData(out, chunk);
            chunk.resize(0);
        }
    }
    const bool read = !db->hasError();
    db->finish();
    chunk.append('\n');
    return read && written && writeExportData(out, chunk);
}

} // namespace CVReportView
