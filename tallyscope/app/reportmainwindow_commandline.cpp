// The command line after the log options, and the export of one template to PDF or CSV.
#include "reportmainwindow.h"

#include "cvsingleton.h"
#include "shelllog_p.h"
#include "datasetview.h"
#include "editorview.h"
#include "databaseaccess.h"
#include "mainwidget.h"
#include "sqlidentifier.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QRegExp>
#include <QSqlRecord>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace CVReportView {

namespace {

// The one option whose value maskedArguments hides; parseCommandLine checks it only for form, like
// --server and --user.
const char passwordOption[] = "--password";

// What the refusal of a name to export offers in its place: the names it differs from only in
// case, or else all names of its kind.
QString namesInstead(const QStringList &meant, const char *kind, const QStringList &all)
{
    // A non-empty meant list means the name matched several listed names, e.g. table "Source"
    // against source and SOURCE gives "only in another case: source, SOURCE".
    if (!meant.isEmpty())
        return QStringLiteral("only in another case: %1").arg(meant.join(QLatin1String(", ")));
    // With no near match the refusal lists every name of the kind, e.g. "its tables: a, b", or
    // says there are none.
    if (all.isEmpty())
        return QStringLiteral("it has no %1").arg(QLatin1String(kind));
    return QStringLiteral("its %1: %2").arg(QLatin1String(kind), all.join(QLatin1String(", ")));
}

} // namespace

void ReportMainWindow::printUsage(QTextStream &out)
{
    // Printed line by line with a newline after each; the tabs and spaces only line up the
    // descriptions, and the empty first and last entries frame the list with blank lines.
    static const char *const lines[] = {
        "",
        "Options:",
        "  --server=<IP-address>\t\t\t\t\t IP-address to server.",
        "  --user=<User>\t\t\t\t\t\t\t User to use at login.",
        "  --password=<Password>\t\t\t\t\t Password to use at login.",
        "  --create-pdf\t\t\t\t\t\t\t  Export report directly from command line.",
        "\t\t\t\t\t\t\t\t\t\t\tRequires that a template is specified",
        "\t\t\t\t\t\t\t\t\t\t\twith the --template option.",
        "  --create-csv\t\t\t\t\t\t\t  Export a specific SQL table.",
        "\t\t\t\t\t\t\t\t\t\t\tRequires template and table names.",
        "  --table=<Name of SQL table to export>\t Specify the name of the table to export.",
        "  --columns=<Comma-separated list of cols>  Name of columns to include in export.",
        "  --template=<Path to report template>\t  Template file to create a report.",
        "  --input-<Name of template input>=<Value>  Sets the template input to <Value>.",
        "  --logfile=<Name of log file>\t\t\t  Name of debug logfile.",
        "  --loglevel=<Level>\t\t\t\t\t\tLevel of logging to use:",
        "\t\t\t\t\t\t\t\t\t\t\tinfo, criticalerror, error,",
        "\t\t\t\t\t\t\t\t\t\t\tverbose, debug",
        "",
    };
    for (const char *line : lines)
        out << line << '\n';
    // Flushed here because the caller may end the program right after the usage is printed.
    out.flush();
}

QStringList ReportMainWindow::maskedArguments(const QStringList &arguments)
{
    QStringList masked;
    for (const QString &argument : arguments) {
        // Only an argument with a name before its first '=' can be masked: "--password" alone, or
        // "=x", passes through unchanged.
        const int equals = argument.indexOf(QLatin1Char('='));
        // The name is trimmed before the comparison, so "--password=abc" becomes
        // "--password=******", while "--passwordx=abc" is kept as it is.
        if (equals > 0 && argument.left(equals).trimmed() == QLatin1String(passwordOption))
            masked << argument.left(equals + 1) + QStringLiteral("******");
        else
            masked << argument;
    }
    return masked;
}

bool ReportMainWindow::parseCommandLine(const QStringList &arguments)
{
    // A stream over standard output, so the usage and refusals reach the terminal when main calls
    // this.
    QTextStream out(stdout);
    return parseCommandLine(arguments, out);
}

bool ReportMainWindow::parseCommandLine(const QStringList &arguments, QTextStream &out)
{
    // Only the mode starts over here; the flags below set it again if they appear.
    m_exportMode = NoExport;
    bool error = false;
    // exactMatch anchors the pattern to the whole name, so the name must begin with "--input-";
    // whatever follows, even nothing, becomes the input's name.
    static const QRegExp inputOption(QStringLiteral("--input-.*"));

    for (const QString &argument : arguments) {
        // Split at the first '=' only, so a value may itself contain '='; without one the whole
        // argument is the name and the value is null.
        const int equals = argument.indexOf(QLatin1Char('='));
        const bool hasValue = equals >= 0;
        const QString name = hasValue ? argument.left(equals) : argument;
        const QString value = hasValue ? argument.mid(equals + 1) : QString();

        // These flags take no value, so "--create-pdf=1" is an error; when both export flags
        // appear, the later one wins.
        if (name == QLatin1String("--create-pdf") || name == QLatin1String("--create-csv")
            || name == QLatin1String("--debug")) {
            if (hasValue) {
                error = true;
            } else if (name == QLatin1String("--debug")) {
                m_templateEngine->debugMode = true;
            } else {
                m_exportMode = name == QLatin1String("--create-pdf") ? PdfExport : CsvExport;
            }
        } else if (name == QLatin1String("--server") || name == QLatin1String("--user")
                   || name == QLatin1String(passwordOption)) {
            // Checked for form only: the template's own logins and servers are used.
            error = !hasValue || value.trimmed().isEmpty();
        } else if (name == QLatin1String("--template") || name == QLatin1String("--table")) {
            // Quotes are removed anywhere in the value after trimming, so "\"report.rdx\"" gives
            // report.rdx and a value of only quotes counts as empty.
            const QString text = value.trimmed().remove(QLatin1Char('"'));
            error = !hasValue || text.isEmpty();
            if (!error) {
                if (name == QLatin1String("--template"))
                    m_exportTemplatePath = text;
                else
                    m_exportTable = text;
            }
        } else if (name == QLatin1String("--columns")) {
            // An empty value is accepted and leaves the list empty, which exports every column. A
            // part of spaces alone survives SkipEmptyParts and is trimmed to an empty name.
            error = !hasValue;
            if (!error) {
                m_exportColumns.clear();
                const QStringList parts = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
                for (const QString &part : parts)
                    m_exportColumns << part.trimmed();
            }
        } else if (hasValue && inputOption.exactMatch(name)) {
            // mid(8) drops the eight characters of "--input-", e.g. "--input-region=north" presets
            // ("region", "north"); without '=' the argument falls to the error branch.
            m_presetInputs.append(qMakePair(name.mid(8), value));
        } else {
            error = true;
        }
        // The first bad argument stops the scan, so no later argument is read or stored.
        if (error)
            break;
    }

    // Outside an export a bad argument only prints the usage; otherwise the interactive window
    // starts with an empty template buffer.
    if (m_exportMode == NoExport) {
        if (error) {
            printUsage(out);
            return false;
        }
        newTemplateBuffer();
        return true;
    }
    // The missing template is reported before a bad option, so both faults together print this
    // line and then the usage.
    if (m_exportTemplatePath.isEmpty()) {
        out << tr("Command line export requires template argument (ex: --template=template.rdx).")
            << '\n';
        printUsage(out);
        return false;
    }
    // A CSV export needs its table; a PDF export ignores --table and --columns.
    if (m_exportMode == CsvExport && m_exportTable.isEmpty()) {
        out << tr("CSV export requires table name argument (ex: --table=source_1).") << '\n';
        printUsage(out);
        return false;
    }
    if (error) {
        printUsage(out);
        return false;
    }
    return true;
}

// Returns false when the template cannot be loaded or no editor tab shows it; the caller then
// decides how the program ends.
bool ReportMainWindow::startCommandLineExport()
{
    TemplateUrl url;
    url.setScheme(TemplateUrl::fileScheme());
    // The path is used as given, so a relative one is read relative to the working directory.
    url.setPath(m_exportTemplatePath);
    shellLog(QStringLiteral("Starting command line export from template %1.").arg(url.toString()),
        Log::Verbose);
    if (m_exportMode == CsvExport && m_exportTable.isEmpty()) {
        shellLog(QStringLiteral("No table name specified for data export, aborting."),
            Log::CriticalError);
        return false;
    }
    // Variables left from an earlier run are cleared before the template is loaded and run.
    m_templateEngine->variables.clear();
    // The file is written from the run database after the run: no other run may change it
    // before this program ends.
    m_templateEngine->keepRunDatabaseLocked = true;
    // Marks the run as the pending action before loadTemplate starts it.
    m_pendingAction = RunAction;
    if (!loadTemplate(url, true))
        return false;
    MainWidget *host = editorHost();
    // The export requires the template to be open as a tab of the editor host; without a host
    // there is no tab.
    const int index = host ? host->indexOfUrl(url) : -1;
    if (index == -1)
        return false;
    host->setCurrentTab(index);
    return true;
}

void ReportMainWindow::endCommandLineExport()
{
    // A run that was aborted ends the export as well; whichever comes first decides.
    if (m_exportEnded)
        return;
    // Set before anything is written, so a second call, from an aborted run or the regular end,
    // returns at once.
    m_exportEnded = true;

    // A run that could not fetch its data, or that reported an error, writes nothing: a
    // report without some of its data would pass for a complete one.
    const QStringList fetchFailures = m_templateEngine->fetchFailures;
    for (const QString &failure : fetchFailures)
        shellLog(failure, Log::CriticalError);
    const QStringList failedSources = m_templateEngine->failedSources;
    if (!failedSources.isEmpty()) {
        shellLog(QStringLiteral("Sources that could not be fetched: %1.")
                     .arg(failedSources.join(QStringLiteral(", "))),
                 Log::CriticalError);
    }
    const bool dataMissing = m_templateEngine->dataMissing();
    if (dataMissing) {
        shellLog(QStringLiteral("Data could not be fetched, no file is written."),
                 Log::CriticalError);
    } else if (!m_runErrors.isEmpty()) {
        shellLog(QStringLiteral("The run reported %1 error(s), no file is written. The first: %2")
                     .arg(m_runErrors.size())
                     .arg(m_runErrors.first()),
                 Log::CriticalError);
    }
    // Any of these ends the program with status 1 before any file name is built.
    if (m_exportStatus == 2 || dataMissing || !m_runErrors.isEmpty()) {
        finishExport(1);
        return;
    }

    // The file name is the template's name up to its first dot, e.g. "sales.q1.rdx" gives "sales";
    // the export path's name is used when the engine's URL has none.
    const QString base = QFileInfo(m_templateEngine->url.path()).fileName().section(
        QLatin1Char('.'), 0, 0);
    const QString baseName = base.isEmpty()
                                 ? QFileInfo(m_exportTemplatePath).fileName().section(
                                       QLatin1Char('.'), 0, 0)
                                 : base;
    bool success = true;
    QString file;
    QString error;
    if (m_exportMode == PdfExport) {
        file = baseName + QStringLiteral(".pdf");
        if (m_exportStatus != 2) {
            success = m_templateEngine->exportPDF(file, &error);
            if (!success)
                shellLog(QStringLiteral("Unable to write the PDF file %1: %2").arg(file, error),
                         Log::CriticalError);
        }
    } else if (m_exportMode == CsvExport) {
        file = baseName + QStringLiteral(".csv");
        if (m_exportStatus != 2) {
            QString table;
            QStringList columns;
            success = listedExportNames(&table, &columns);
            if (success)
                success = m_dataSetView->exportCSV(table, file, columns, QSourceLocation(),
                                                   &error);
            // listedExportNames logs its own refusals and leaves error empty, so only a failure
            // with a reason text is logged here.
            if (!success && !error.isEmpty())
                shellLog(QStringLiteral("Unable to write the CSV file %1: %2").arg(file, error),
                         Log::CriticalError);
        }
    }
    // Logged in either case; the exit status tells whether the write succeeded.
    shellLog(QStringLiteral("Writing exported data to file: %1").arg(file), Log::Verbose);
    finishExport(m_exportStatus == 2 || !success ? 1 : 0);
}

bool ReportMainWindow::listedExportNames(QString *table, QStringList *columns)
{
    // Only names the run database lists reach the statement: SQLite folds the case of ASCII
    // letters alone and reads a quoted name that is no column as a text, PostgreSQL folds an
    // unquoted name to lower case and keeps a quoted one as it is.
    CV::DatabaseAccess *database = m_templateEngine->database;
    // A view is exported as a table is.
    const QStringList tables = database->tables(QSql::TableType(QSql::Tables | QSql::Views));
    // Exactly one listed name must match; none or several refuse the export.
    const QStringList tablesMeant = namesMeant(m_exportTable, tables);
    if (tablesMeant.size() != 1) {
        // The engine's text for the name, when it has one, is added after a space to the refusal.
        const QString noRows = m_templateEngine->noRowsText(m_exportTable);
        shellLog(QStringLiteral("The run database has no table %1 (%2); no file is written.%3")
                     .arg(m_exportTable, namesInstead(tablesMeant, "tables", tables),
                          noRows.isEmpty() ? QString() : QLatin1Char(' ') + noRows),
                 Log::CriticalError);
        return false;
    }
    *table = tablesMeant.first();
    // An empty column list means all columns, so only the table has to be resolved.
    columns->clear();
    if (m_exportColumns.isEmpty())
        return true;

    // Set before the query so that an error it reports names the table.
    database->setErrorPrefix(QStringLiteral("Unable to read the columns of table %1: ")
                                 .arg(*table));
    // LIMIT 0 returns no rows, only the record that carries the column names; the table name is a
    // listed one, quoted for the statement.
    database->executeQuery(
        QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(quotedIdentifier(*table)),
        QSourceLocation(), CV::DatabaseAccess::ForwardOnly);
    if (database->hasError())
        return false;
    const QSqlRecord record = database->record();
    // Ended once the record is copied, before any other statement runs on the database.
    database->finish();
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    // Columns keep the order given on the command line; the first one that fails to resolve stops
    // the export.
    for (const QString &column : qAsConst(m_exportColumns)) {
        const QStringList meant = namesMeant(column, names);
        if (meant.size() != 1) {
            shellLog(QStringLiteral("Table %1 has no column %2 (%3); no file is written.")
                         .arg(*table, column, namesInstead(meant, "columns", names)),
                     Log::CriticalError);
            return false;
        }
        *columns << meant.first();
    }
    return true;
}

void ReportMainWindow::onTerminationSignal(int signalNumber)
{
    // A second signal while the first is handled does nothing more.
    if (m_terminated)
        return;
    m_terminated = true;
    // Any number other than SIGINT or SIGHUP is named SIGTERM in the log.
    const char *name = "SIGTERM";
    if (signalNumber == SIGINT)
        name = "SIGINT";
    else if (signalNumber == SIGHUP)
        name = "SIGHUP";
    shellLog(QStringLiteral("Terminated by %1: the run is canceled and its fetchers ended.")
                 .arg(QLatin1String(name)),
             Log::CriticalError);
    // Stops the fetchers; the program's end then waits for each and removes its files.
    m_templateEngine->cancel(QStringLiteral("Report generation canceled"));
    // Status 1 whether or not a command-line export was running.
    finishExport(1);
}

void ReportMainWindow::finishExport(int status)
{
    // The export can end before the event loop runs (a run that fails at once); the loop
    // then ends as soon as it starts.
    QTimer::singleShot(0, qApp, [status]() { QCoreApplication::exit(status); });
}

} // namespace CVReportView
