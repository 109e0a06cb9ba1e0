#ifndef CVREPORTVIEW_TEMPLATE_H
#define CVREPORTVIEW_TEMPLATE_H

#include "fetchstatus.h"
#include "inputvalue.h"
#include "log.h"
#include "login.h"
#include "rundatabaselock.h"
#include "server.h"
#include "templateurl.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QPrinter>
#include <QSizeF>
#include <QSourceLocation>
#include <QString>
#include <QStringList>
#include <QUrl>

class QScriptContext;
class QScriptEngine;
class QScriptValue;
class QSqlQuery;
class QTemporaryFile;
class QTimer;

namespace CV {
class DatabaseAccess;
}

namespace CVReportView {

class FallbackServer;
class FetcherModule;
class PageFactory;
class SourceLocationStack;
class TaskTreeModel;
class TemplatePage;

// The engine that runs report templates. One object lives as long as the program; every run
// is a call of load: preprocessing (includes, version check, scripts), the run database, the
// inputs, logins, servers, files and sources, one fetcher process per server, the dynamic
// queries once every fetcher has ended, and the pages of the book, handed out with
// finishedLoading. The fetched data stay in the run database: a second run of the same URL
// only rebuilds the book, a run of another URL drops them first.
class Template : public QObject
{
    Q_OBJECT

public:
    enum Status { StatusNotStarted = 0, StatusStarted = 1, StatusFinished = 2, StatusAborted = 3 };
    Q_ENUM(Status)

    typedef QList<QPair<QString, QString>> Presets;
    typedef QPair<QDomNode, QPersistentModelIndex> AssociatedTask;

    // The task model is not owned.
    explicit Template(TaskTreeModel *tasks, QObject *parent = nullptr);
    ~Template() override;

    // Pipeline.
    bool load(const QString &text, const QUrl &url, const Presets &presets, bool usePresets);
    void abort(Status newStatus);
    void loadFailed(const QString &error, int line, int column);
    void setDataStatus(bool available);
    static QString statusName(Status value);
    AssociatedTask getAssociatedTask(const QDomNode &node) const;
    void log(const QString &text, Log::LogLevel level, int line, int column);
    void sendMessage(const QString &text, Log::LogLevel level, const QSourceLocation &location);
    // Writes every page into the file; false, and the reason in error, when it could not be
    // written completely (an earlier file of that name then stays as it was).
    bool exportPDF(const QString &fileName, QString *error = nullptr);

    // Run database.
    bool openDatabase();
    void closeDatabase();
    bool executeQuery(const QString &query, const QString &errorPrefix,
                      const QSourceLocation &location);
    // A statement whose rows are then read once, from the first to the last: the query keeps
    // none of the rows it has passed.
    bool executeForwardQuery(const QString &query, const QString &errorPrefix,
                             const QSourceLocation &location);
    void executeQueries(const QStringList &queries, const QString &errorPrefix,
                        const QSourceLocation &location);
    static double ratePerSecond(int amount, int msecs);

    // Inputs.
    QPair<InputValue, QString> parseInput(const QDomElement &input);
    bool parseInputs(const QDomElement &inputs, const Presets &presets, bool usePresets);

    // Variables and substitution.
    void addVariable(const QString &name, const QString &value);
    QString substituteVariables(const QString &text) const;
    static QString prettyInterval(const QString &value);
    QStringList splitQueries(const QString &text) const;
    QDomElement substituteElement(const QDomElement &element);

    // Logins and servers.
    void parseLogins(const QDomElement &loginsElement);
    void parseServers(const QDomElement &serversElement);

    // Fetchers.
    void retireFetchers();
    static QString fetchStatusName(FetchStatus value);

    // Task rows.
    void addFilesTask(const QDomNode &files);
    void addSourcesTask(const QDomNode &sources);
    void addSourceTask(const QDomNode &parent, const QPersistentModelIndex &parentTask);
    void addBookTask(const QDomNode &book);
    void addElementTasks(const QDomNode &parent, const QPersistentModelIndex &parentTask);

    // Sources.
    bool parseSource(const QDomElement &source, QString &id, QString &server, QString &address,
                     QString &username, QString &password);
    void parseSources(const QDomElement &sources);
    // Returns once the source's fetcher has ended (at once when it has no server).
    void startInlineSource(const QDomElement &source);

    // Book.
    void parseBook(const QDomElement &book);
    void sourcesFinished();

    // Includes, style sheet and scripts.
    void expandIncludes(QDomNode node, SourceLocationStack *stack);
    void includeDocument(QDomElement include, SourceLocationStack *stack);
    void loadStyleSheet(const QUrl &templateUrl);
    static QScriptValue javascriptLogToConsole(QScriptContext *context, QScriptEngine *engine);
    static QScriptValue javascriptInclude(QScriptContext *context, QScriptEngine *engine);

    // Dynamic queries.
    void loadDynamicSources(const QDomElement &sources);
    void parseQuery(const QDomElement &query, const QPersistentModelIndex &task);

    // SQL and CSV files.
    void parseFiles(const QDomNode &files);
    void executeSqlFile(const QString &path, const QSourceLocation &location,
                        const QPersistentModelIndex &task);
    void importCsv(const QString &path, bool header, QString tableName,
                   const QSourceLocation &location, const QPersistentModelIndex &task);
    static QString defaultTableName(const QString &path);

    const QStringList elementNames;
    CV::DatabaseAccess *const database;
    bool dataAvailable = false;
    QHash<QString, QPrinter::PageSize> paperSizes;
    QPrinter::PageSize paperSize = QPrinter::A4;
    int landscape = QPrinter::Portrait;
    QSizeF pageSize;
    QList<TemplatePage *> pages;
    QHash<QString, InputValue> variables;
    QHash<QString, Login> logins;
    QHash<QString, Server> servers;
    QDomDocument document;
    bool running = false;
    QList<AssociatedTask> associatedTasks;
    QDomNode sourcesTaskNode;
    QPersistentModelIndex sourcesTask;
    QDomNode bookTaskNode;
    QPersistentModelIndex bookTask;
    QElapsedTimer runTimer;
    QStringList inlineSourceTables;
    QStringList sourceTables;
    QString styleSheet;
    QString pageHeaderText;
    int pageHeaderLine = -1;
    QString pageFooterText;
    int pageFooterLine = -1;
    QScriptEngine *scriptEngine = nullptr;
    QList<FetcherModule *> fetchers;
    QList<FetcherModule *> retiredFetchers;
    // One text for each fetcher of the run that ended aborted (it could not reach or log in
    // to its server, or it crashed): its server and its errors. A run whose fetchers reached
    // their servers has none, also when they found no rows.
    QStringList fetchFailures;
    // The ids of the run's sources whose data could not be fetched whole: their fetcher
    // ended aborted before it finished them, or it reported them failed.
    QStringList failedSources;
    // Data of the run's sources or inline sources could not be fetched.
    bool dataMissing() const { return !failedSources.isEmpty() || !fetchFailures.isEmpty(); }
    // Why: the sources that could not be fetched, else the first fetcher's failure; empty
    // when no data is missing.
    QString dataMissingText() const;
    // Why the run database has no table of the name, in any case: a source of the run by that
    // name found no rows. Empty when no source did.
    QString noRowsText(const QString &table) const;
    QString databaseName;
    QTemporaryFile *temporaryDatabase = nullptr;
    QDomDocument copyDocument;
    QDomElement sourcesElement;
    FetcherModule *inlineFetcher = nullptr;
    bool debugMode = false;
    bool runSequential = true;
    SourceLocationStack *const locationStack;
    bool asyncMode = true;
    bool nullStrings = true;
    QTimer *const fetcherCheckTimer;
    // Set by the application shell before each run; not owned.
    FallbackServer *fallbackServer = nullptr;
    double dpiX = -1.0;
    double dpiY = -1.0;
    TaskTreeModel *const tasks;
    QUrl url;
    QUrl previousUrl;
    Status status = StatusNotStarted;
    int databaseType = 0;

    // A run has its run database to itself: a run of a database that another run (of this
    // program or another) holds waits until that one has ended. The run lets it go when it
    // has ended and none of its fetchers writes any more; with this set (by the command-line
    // export, which writes its file from the database after the run) only when the Template
    // goes.
    bool keepRunDatabaseLocked = false;

    // Makes the pages of a book; set by the application shell once the page builder is there.
    // Not owned. Without it the book builds no page.
    PageFactory *pageFactory = nullptr;

signals:
    void message(const QString &text, CVReportView::Log::LogLevel level,
                 const QSourceLocation &location);
    void preprocessed(const TemplateUrl &url, const QString &text);
    void finishedLoading(const QList<CVReportView::TemplatePage *> &pages);
    void statusChanged(CVReportView::Template::Status status);
    void dataStatusChanged(bool available);

public slots:
    void cleanup();
    void cancel(const QString &text, int line, int column);
    void cancel(const QString &text, int line);
    void cancel(const QString &text);
    void cancel();
    void checkIfAllFetchersFinished();
    void onRetiredFetcherFinished(FetchStatus fetchStatus);
    void startNextFetcher();
    void logQueryError(const QString &error, const QSqlQuery *query,
                       const QSourceLocation &location);
    void onError(const QString &text, int id);
    // An error the fetcher reported in its stream.
    void onFetcherError(const QString &text, int id);
    void onWarning(const QString &text, int id);
    void onVerbose(const QString &text, int id);
    void onDebug(const QString &text);
    void onFetcherStatusChanged(FetchStatus fetchStatus);

private:
    // Where a group of sources or an inline source is fetched from.
    struct Connection
    {
        QString address;
        QString username;
        QString password;
        int majorVersion = -1;
        int minorVersion = -1;
    };

    bool process(const QUrl &runUrl, const Presets &presets, bool usePresets);
    void reset();
    void setStatus(Status newStatus);
    void giveUp(const QString &error, const QSourceLocation &location);
    bool chooseDatabaseName(const QDomElement &root);
    // Takes the run database for this run, waiting while another run holds it; false, with
    // the run given up, when it was cancelled meanwhile, when the wait ended without the
    // lock (the program is ending) and when the lock cannot be taken at all.
    bool lockRunDatabase(int rootLine);
    // Lets the run database go once the run has ended and no fetcher of it runs.
    void releaseRunDatabase();
    // The book of a run whose sources could not all be fetched is not built: their tables
    // may still hold the rows of an earlier run, which its pages would show as this one's.
    void skipBook();
    // The last messages of a run that got through to its end: that it is finished, and
    // whether it was cancelled or failed.
    void reportRunEnd();
    // The last message of a cancelled run, wherever it was cancelled.
    void reportCanceled();
    void deleteTemporaryDatabase();
    void evaluateScript(const QDomElement &script);
    bool fallbackConnection(Connection *connection) const;
    void noteFetchFailure(const FetcherModule *module);
    // Marks the rows of the sources that the run's fetchers did not fetch whole as failed and
    // lists them in failedSources.
    void noteFailedSources();
    void noteFailedSource(const QString &id, const QPersistentModelIndex &task, bool aborted);
    // The rows of the sources that a cancelled run's fetchers had not finished.
    void markCanceledSources();
    // The level of a fetcher's errors: they cost the run data while it goes on. A fetcher
    // that the run stopped (cancelled or given up) reports only how it was stopped.
    Log::LogLevel fetcherErrorLevel(const QObject *sender) const;
    // Starts the run's fetchers once no fetcher of an earlier run writes any more.
    void launchRunFetchers();
    bool previousFetchersRunning() const;
    FetcherModule *createFetcherModule(const Connection &connection);
    void failSourceTask(const QDomElement &source);
    void setTaskField(const QPersistentModelIndex &task, int field, const QVariant &value);
    void dropTables(const QStringList &tables);
    // Lets the window and a cancel through while a step of the run works.
    void processPendingEvents(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

    // The run is waiting for its fetchers: the first check that finds them all ended goes on
    // with the dynamic queries, later checks of the same run do nothing.
    bool awaitingFetchers = false;
    // The fetchers this run started for its sources (fetchers also holds those of earlier
    // runs of the template).
    QList<QPointer<FetcherModule>> runFetchers;
    // The sources of the run's fetchers, each with its fetcher, id and task row.
    struct RunSource
    {
        QPointer<FetcherModule> module;
        QString id;
        QPersistentModelIndex task;
    };
    QList<RunSource> runSources;
    // The run's fetchers wait for those of an earlier run, which still write the database.
    bool waitingForPrevious = false;
    // Sources fetched whole that found no rows: their fetcher writes no table, so a query of
    // one finds no table rather than failing for want of data. Kept for the runs from the
    // cache, which fetch nothing.
    QStringList rowlessTables;
    // The run was cancelled (by the user, or by a signal that ends the program), not given up
    // for an error.
    bool canceled = false;
    // Steps of the run below on the stack are processing events: a new run must not pull
    // their pages, script engine or database away.
    int eventLoopDepth = 0;
    RunDatabaseLock runDatabaseLock;
};

} // namespace CVReportView

#endif
