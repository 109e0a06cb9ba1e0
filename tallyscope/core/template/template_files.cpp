// The files of a template: SQL files executed line by line and CSV files loaded into tables of
// the run database, before the sources are fetched.
#include "template.h"
#include "template_p.h"

#include "csvparser.h"
#include "cvsingleton.h"
#include "databaseaccess.h"
#include "tasktreemodel.h"
#include "templatepaths.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <climits>
#include <cmath>

namespace CVReportView {

namespace {

// The number of parsed CSV lines bound and executed in each batched insert. The per-column lists
// are cleared after every batch, so at most this many rows are held at a time.
const int csvBatchLines = 200;

QVariant progress(int value, int maximum)
{
    // The first member of the progress status is always 0 here; only value and maximum vary.
    return QVariant::fromValue(CV::ProgressStatus{ 0, value, maximum });
}

} // namespace

// Keeps the file name up to its first dot and turns each run of whitespace into one underscore.
// For example, "/data/Sales Q1.2020.csv" gives "Sales Q1", then "Sales_Q1". A name without a dot
// is kept whole, because left(-1) returns the whole string. A name that starts with a dot gives an
// empty name.
QString Template::defaultTableName(const QString &path)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    QString name = QFileInfo(path).fileName();
    name = name.left(name.indexOf(QLatin1Char('.')));
    return name.replace(whiteSpace, QStringLiteral("_"));
}

void Template::parseFiles(const QDomNode &files)
{
    log(tr("Begin parsing files"), Log::Verbose, files.lineNumber(), files.columnNumber());
    const QPersistentModelIndex filesTask = getAssociatedTask(files).second;
    setTaskField(filesTask, CV::TaskFieldStatus, tasks->startedText);
    QElapsedTimer timer;
    timer.start();
    int count = 0;

    for (QDomElement file = files.firstChildElement(); !file.isNull();
         file = file.nextSiblingElement()) {
        // The tag is compared in lower case, so "File" and "FILE" count too; other child elements
        // are skipped and not counted.
        if (file.tagName().toLower() != QLatin1String("file"))
            continue;
        ++count;
        const AssociatedTask task = getAssociatedTask(file);
        if (task.first.isNull() || !task.second.isValid()) {
            CVSingleton<Log>::instance()->addMsg(
                tr("Unable to retrieve file task associated with XML node."), Log::Error,
                file.lineNumber(), -1);
            continue;
        }
        // The type defaults to sql and is trimmed and lowered after variable substitution, so "
        // CSV " counts as csv.
        const QString type = substituteVariables(file.attribute(QStringLiteral("type"),
                                                                QStringLiteral("sql")))
                                 .trimmed()
                                 .toLower();
        const QSourceLocation location(url, file.lineNumber(), file.columnNumber());
        const QString path = substituteVariables(file.attribute(QStringLiteral("path")));
        if (type == QLatin1String("sql")) {
            executeSqlFile(path, location, task.second);
        } else if (type == QLatin1String("csv")) {
            // The header flag is true only when the substituted attribute is exactly "true", in
            // lower case.
            importCsv(path,
                      substituteVariables(file.attribute(QStringLiteral("header"),
                                                         QStringLiteral("false")))
                          == QLatin1String("true"),
                      substituteVariables(file.attribute(QStringLiteral("tablename"))), location,
                      task.second);
        } else {
            sendMessage(tr("Unknown file type: %1").arg(type), Log::CriticalError, location);
        }
    }

    setTaskField(filesTask, CV::TaskFieldStatus, tasks->doneText);
    setTaskField(filesTask, CV::TaskFieldTime, int(timer.elapsed()));
    // With no file elements at all, the files task is shown as complete at 1 of 1.
    if (count == 0)
        setTaskField(filesTask, CV::TaskFieldProgress, progress(1, 1));
}

// Each line of the file is executed as one statement, so a statement spread over several lines is
// split apart. All lines run inside one transaction, which is committed even when statements fail
// or the run is cancelled.
void Template::executeSqlFile(const QString &path, const QSourceLocation &location,
                              const QPersistentModelIndex &task)
{
    const QString resolved = resolveTemplatePath(path, TemplateUrl(url));
    if (resolved.isEmpty()) {
        sendMessage(tr("Loading SQL file \"%1\" failed: File not found.").arg(path),
                    Log::CriticalError, location);
        return;
    }
    QFile file(resolved);
    if (!file.open(QIODevice::ReadOnly)) {
        sendMessage(tr("Loading SQL file \"%1\" failed: %2").arg(resolved, file.errorString()),
                    Log::Error, location);
        setTaskField(task, CV::TaskFieldStatus, tasks->failedText);
        setTaskField(task, CV::TaskFieldProgress, progress(100, 100));
        return;
    }
    sendMessage(tr("Loading external SQL file %1").arg(resolved), Log::Verbose, location);

    int step = 0;
    setTaskField(task, CV::TaskFieldProgress, progress(step, 10));
    database->transaction();
    QElapsedTimer timer;
    timer.start();
    qint64 lines = 0;
    // Progress advances by tenths of the file's bytes. For a file of fewer than ten bytes, tenth
    // is 0, so every line advances a step.
    const qint64 tenth = file.size() / 10;
    qint64 bytes = 0;
    while (!file.atEnd() && running) {
        const QByteArray line = file.readLine();
        const QString errorPrefix =
            tr("Failed to execute query from %1, line %2 with following error: ")
                .arg(path, QString::number(lines));
        // qstrnlen stops at the first NUL byte, so anything after a NUL in a line is dropped from
        // the statement.
        const QString statement = QString::fromUtf8(
            line.constData(), int(qstrnlen(line.constData(), uint(line.size()))));
        executeQuery(statement, errorPrefix, location);
        bytes += line.size();
        ++lines;
        if (bytes >= tenth) {
            setTaskField(task, CV::TaskFieldProgress, progress(++step, 10));
            setTaskField(task, CV::TaskFieldRows, lines);
            bytes = 0;
        }
        // Lets a cancel clear running, which ends the loop at the next check.
        processPendingEvents();
    }
    database->commit();
    setTaskField(task, CV::TaskFieldProgress, progress(10, 10));
    setTaskField(task, CV::TaskFieldRows, lines);

    if (running) {
        const int elapsed = int(timer.elapsed());
        // The rate is bytes per second: the file size, capped at INT_MAX, over the elapsed
        // milliseconds. For example, 50000 bytes in 250 ms gives 50000 / 0.25 = 200000.
        // ratePerSecond returns NaN for 0 bytes and infinity for 0 ms, which the finite check
        // below turns into 0.
        const double rate =
            ratePerSecond(int(qMin<qint64>(file.size(), INT_MAX)), elapsed);
        setTaskField(task, CV::TaskFieldStatus, tasks->doneText);
        setTaskField(task, CV::TaskFieldTime, elapsed);
        // An empty file, or one read within a millisecond, has no rate to show.
        setTaskField(task, CV::TaskFieldRate,
                     std::isfinite(rate) && rate < INT_MAX ? int(rate) : 0);
    } else {
        setTaskField(task, CV::TaskFieldStatus, tasks->canceledText);
    }
}

// The first parsed line fixes the column count. With a header, its fields become the quoted column
// names; otherwise the columns are Column_1 onward and the first line is kept as data. Every
// column is VARCHAR(255). The table is dropped and recreated, then filled in batches inside one
// transaction.
void Template::importCsv(const QString &path, bool header, QString tableName,
                         const QSourceLocation &location, const QPersistentModelIndex &task)
{
    QElapsedTimer timer;
    timer.start();
    const QString resolved = resolveTemplatePath(path, TemplateUrl(url));
    QFile file(resolved);
    if (resolved.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        if (resolved.isEmpty()) {
            sendMessage(tr("Unable to locate CSV file \"%2\", aborting.").arg(path), Log::Error,
                        location);
        } else {
            sendMessage(tr("Loading CSV file \"%1\" failed: %2").arg(resolved, file.errorString()),
                        Log::Error, location);
        }
        setTaskField(task, CV::TaskFieldStatus, tasks->failedText);
        setTaskField(task, CV::TaskFieldProgress, progress(100, 100));
        return;
    }

    QTextStream stream(&file);
    if (tableName.isEmpty()) {
        tableName = defaultTableName(path);
        sendMessage(tr("No tablename specified, defaulting to \"%1\" for CSV import.")
                        .arg(tableName),
                    Log::Verbose, location);
    }
    CSVParser parser(&stream);
    int parseStatus = parser.parseLine();
    // A first line that fails to parse, or has no fields, ends the import before any table is
    // touched.
    if (parseStatus != CSVParser::LineParsed || parser.fields().isEmpty()) {
        sendMessage(tr("Failed to parse first line of CSV file, line %1, column %2, status: %3")
                        .arg(parser.lineNumber())
                        .arg(parser.position())
                        .arg(CSVParser::statusText(parseStatus)),
                    Log::Error, location);
        return;
    }

    const QStringList first = parser.fields();
    const int columnCount = first.size();
    CVSingleton<Log>::instance()->addMsg(
        QStringLiteral("CSV parser has reserved %1 columns for file: %2")
            .arg(QString::number(columnCount), resolved),
        Log::Debug);
    // Each list holds the values of one column for the current batch, and each list is bound as a
    // whole for executeBatch.
    QVector<QVariantList> columns(columnCount);
    QStringList definitions;
    QStringList names;
    QStringList placeholders;
    for (int i = 0; i < columnCount; ++i) {
        // Header texts and the table name come from outside: quoted, never spliced bare.
        const QString name = header ? quotedIdentifier(first.at(i))
                                    : QStringLiteral("Column_%1").arg(i + 1);
        definitions << name + QStringLiteral(" VARCHAR(255)");
        names << name;
        placeholders << QStringLiteral("?");
        if (!header)
            columns[i] << first.at(i);
    }
    const QString table = quotedIdentifier(tableName);
    // An import replaces any earlier table of the same name.
    database->executeQuery(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table), QSourceLocation());
    database->executeQuery(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
                               .arg(table, definitions.join(QStringLiteral(", "))),
                           QSourceLocation());
    database->transaction();

    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);")
                               .arg(table, names.join(QStringLiteral(", ")),
                                    placeholders.join(QStringLiteral(", ")));
    qint64 start = 0;
    qint64 end = 0;
    for (;;) {
        int linesInBatch = 0;
        // Lines that parse to no fields are skipped and do not count toward the batch.
        while (linesInBatch < csvBatchLines) {
            parseStatus = parser.parseLine();
            if (parseStatus != CSVParser::LineParsed)
                break;
            QStringList fields = parser.fields();
            if (fields.isEmpty())
                continue;
            // A short line is padded with null strings, and fields beyond the first line's count
            // are dropped.
            for (int i = 0; i < columnCount; ++i)
                columns[i] << (i < fields.size() ? fields.at(i) : QString());
            ++linesInBatch;
        }
        // start and end count the lines parsed after the first one, which is the range named in
        // the error prefix.
        end = start + linesInBatch;
        if (database->prepareQuery(insert, location)) {
            for (const QVariantList &values : qAsConst(columns))
                database->addBindValue(values);
            database->setErrorPrefix(
                tr("Failed to insert line %1-%2 from CSV file.").arg(start).arg(end));
            database->executeBatch();
        } else {
            CVSingleton<Log>::instance()->addMsg(tr("Failed to prepare batched insert query."),
                                                 Log::Error, location);
        }
        for (QVariantList &values : columns)
            values.clear();
        // The loop stops only after the batch that met the end of the stream or an error has been
        // inserted.
        if (parseStatus != CSVParser::LineParsed)
            break;
        start = end;
    }

    QString statusText;
    if (parseStatus == CSVParser::EndOfStream) {
        statusText = tasks->doneText;
        database->commit();
    } else if (parseStatus == CSVParser::ParseError) {
        // A parse error rolls back every batch of this file. The table, created before the
        // transaction began, stays without rows.
        database->rollback();
        statusText = tasks->failedText;
        sendMessage(tr("Failed to parse CSV file, line: %1").arg(parser.lineNumber()), Log::Error,
                    location);
    } else {
        // A line too long for the parser: what was read is kept, as far as it got.
        database->commit();
        CVSingleton<Log>::instance()->addMsg(
            QStringLiteral("Internal error: Unexpected parser status when importing delimited "
                           "values."),
            Log::Error);
    }
    setTaskField(task, CV::TaskFieldStatus, statusText);
    setTaskField(task, CV::TaskFieldProgress, progress(100, 100));
    // The row count shown is end, the number of lines counted in batches.
    setTaskField(task, CV::TaskFieldRows, end);
    setTaskField(task, CV::TaskFieldTime, int(timer.elapsed()));
}

} // namespace CVReportView
