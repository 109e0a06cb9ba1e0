#ifndef CVDATAFETCHER_STATISTICSSOURCE_H
#define CVDATAFETCHER_STATISTICSSOURCE_H

#include "datasource.h"
#include "sourcetable_p.h"

#include "cvdb_api_msg.h"

#include <QBitArray>
#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPair>
#include <QScopedPointer>
#include <QSet>
#include <QSourceLocation>
#include <QString>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

class CVMessage;
class QDomElement;
class QDomNode;
class QSqlQuery;
class QXmlStreamWriter;

typedef struct cv_list cv_list_t;
typedef struct cvdb_api_handle cvdb_api_handle_t;
typedef struct cvdb_api_statreader_graph cvdb_api_statreader_graph_t;
typedef struct cvdb_api_statreader_graph_node cvdb_api_statreader_graph_node_t;
typedef struct cvdb_api_statreader_list cvdb_api_statreader_list_t;
typedef struct cvdb_api_statreader_list_node cvdb_api_statreader_list_node_t;
typedef struct cvdb_api_statreader_threshold cvdb_api_statreader_threshold_t;

namespace CVDataFetcher {

class CommandChannel;

// One statistics request of a data source: a path (all paths for a merged list) and one
// period, with what its reply writer needs.
struct RequestProperties
{
    QStringList paths;
    // Star lists: where in the path the wildcard element is searched from.
    int wildcardPosition = -1;
    // Stored in the rows' parent column; null when the request has none.
    QString parent;
    QString name;
    QString startDate;
    QString endDate;
    // The subtask the request reports to.
    int taskId = -1;
    // The request kind: a source type, or "starlist".
    QString type;
    // The value-type id sent as the split type; for a merged list 1 for "and", else 0.
    quint32 splitType = 0;
    quint8 mergeData = 0;
    // The index of the request's period in the source's periods.
    int period = 0;
    // A request queued by a wildcard expansion: the star list's subtask, which shows its
    // children's progress until the last of them has ended.
    int starTask = -1;

    QString firstPath() const { return paths.isEmpty() ? QString() : paths.first(); }
};

struct ThresholdSpec
{
    QString field;
    float minimum = 0;
    float maximum = 0;
};

// The data source of the 15.x statistics protocol: one <source> element of the input file.
// It reads the definition, sends the statistics requests of its source type (one per path
// and period, at most 10 in flight, the rest queued), writes every reply into the table named
// by the source's id, and reports through the task tracker until it finishes.
// The time stamps of a graph command met so far. Records come in time order, so a later one
// is new at once; an earlier one is looked up.
class TimeSet
{
public:
    // False when the time was met before.
    bool insert(quint32 time)
    {
        if (times.empty() || time > times.back()) {
            times.push_back(time);
            return true;
        }
        const auto at = std::lower_bound(times.begin(), times.end(), time);
        if (*at == time)
            return false;
        times.insert(at, time);
        return true;
    }

    void clear() { std::vector<quint32>().swap(times); }

private:
    std::vector<quint32> times;
};

class StatisticsSource : public DataSource
{
    Q_OBJECT

public:
    enum IntervalKind {
        IntervalDay = 0,
        IntervalWeek = 1,
        IntervalMonth = 2,
        IntervalQuarter = 3,
        IntervalHalfYear = 4,
        IntervalYear = 5,
        IntervalCustom = 6
    };
    typedef QPair<QDateTime, QDateTime> Period;

    static const int maxCommandsInFlight = 10;
    // The longest source id: it names the source's table.
    static const int maxIdLength = 128;

    // The others belong to the data fetcher and outlive the source. errorWriter is the cvipc
    // stream's writer, for the cvdberror elements.
    StatisticsSource(std::unique_ptr<CommandChannel> channel, FieldMapper *fieldMapper,
                     CV::DatabaseAccess *database, TaskTracker *tasks,
                     QXmlStreamWriter *errorWriter, QObject *parent = nullptr);
    ~StatisticsSource() override;

    // The data source of a fetcher run, on the run's session (the 15.x profile's factory).
    static DataSource *create(const SourceSetup &setup, QObject *parent);

    void setDebugEnabled(bool on) { debugEnabled = on; }
    void setReplaceNulls(bool on) { replaceNulls = on; }
    // Source types this build's servers have no request for: taken for unknown types.
    void setMissingTypes(const QStringList &types) { missingTypes = types; }

    void parseDefinition(const QDomElement &definition) override;

    bool isSkipped() const { return skipped; }
    bool hasFailed() const { return failed; }
    int pendingCount() const { return pendingRequests.size(); }
    int queuedCount() const { return requestQueue.size(); }
    // The request of a pending command; the default record for any other id.
    RequestProperties pendingRequest(cvdb_api_msg_cid_t cid) const;
    // Drops the requests not yet sent, and any the source would queue later, each task
    // showing "Canceled", as does the source's. Commands in flight cannot be taken back from
    // the server: they run to their end and their replies are written; the source then
    // finishes "Canceled" (unless it was skipped or has failed).
    void cancelPending();

    // Definition helpers; the static ones use no state of a source.
    static QStringList splitPaths(const QString &text);
    static QStringList pathElementNames(const QString &path, int n);
    static void nameAndParent(const QString &path, QString &name, QString &parent);
    // The position of the '/' in front of the first wildcard element at or after from, or -1;
    // length is the whole element's, type its type word.
    static int findWildcard(const QString &path, int from, int &length, QString &type);
    // The last element of a path without its type suffixes ("StatisticsObjects" for none).
    static QString objectName(const QString &path);
    // The periods of an interval text and its kind; now stands for the current time.
    // A custom interval whose filter gives more than maxPeriods periods gives none; their
    // number goes into *refused.
    static const int maxPeriods = 100000;
    static int parseInterval(const QString &text, bool totalsGraph, const QDateTime &now,
                             QList<Period> *periods, qint64 *refused = nullptr);
    static QString dateFormat(int kind, bool totalsGraph);
    // A local date and time; a time the local clock skips (summer time starting) moves on by
    // the length of the gap, so a day whose midnight does not exist starts at its first
    // instant.
    static QDateTime localDateTime(const QDate &date, const QTime &time);
    // A text in a date format, read as localDateTime takes its date and time.
    static QDateTime readDateTime(const QString &text, const QString &format);
    static QDate periodEnd(const QDate &start, int kind, int days);
    static void parseTimeRange(const QString &text, QTime &from, QTime &to);
    static int ratePerSecond(qint64 count, qint64 ms);
    static QString sqlType(int kind);
    static bool isAndOperand(const QString &operand);
    static quint32 isAscending(const QString &order);
    static QString defaultKeyText();
    // A table constraint a user may give as customkey: PRIMARY KEY or UNIQUE over a list of
    // valid identifiers.
    static bool isValidKeyClause(const QString &clause);

    quint32 pathObjectType(const QString &path) const;
    bool hasWildcard(const QString &path, int from) const;
    quint64 distributionMask(const QString &names) const;

public slots:
    void handleStatList(cvdb_api_msg_t *reply, CVMessage &context);
    void handleStatListStar(cvdb_api_msg_t *reply, CVMessage &context);
    void handleStatGraph(cvdb_api_msg_t *reply, CVMessage &context);
    void handleTotalGraph(cvdb_api_msg_t *reply, CVMessage &context);
    void handleStatSubscriberCount(cvdb_api_msg_t *reply, CVMessage &context);
    void handleStatSubscriberCountList(cvdb_api_msg_t *reply, CVMessage &context);
    void handleStatSubscriberCountGraph(cvdb_api_msg_t *reply, CVMessage &context);
    void handleStatRecursiveList(cvdb_api_msg_t *reply, CVMessage &context);
    void handleStatDurationList(cvdb_api_msg_t *reply, CVMessage &context);
    void handleStatSubItemCountList(cvdb_api_msg_t *reply, CVMessage &context);
    void handleStatSubItemCount(cvdb_api_msg_t *reply, CVMessage &context);
    void handleTransfer(cvdb_api_msg_t *reply, CVMessage &context);
    void logQueryError(const QString &text, const QSqlQuery *query,
                       const QSourceLocation &location);
    void onError(cvdb_api_msg_cid_t cid, const QString &message);
    void finishTask(cvdb_api_msg_cid_t cid);
    void writeCVDBError(const RequestProperties &request, cvdb_api_msg_cid_t cid,
                        const QString &message, QXmlStreamWriter *writer);
    bool updateType(const QString &path, const QString &sortby);
    // A new block (the caller frees it with freeThresholds), or null without thresholds.
    cvdb_api_statreader_threshold_t *getThresholds(quint32 objectType);

public:
    static void freeThresholds(cvdb_api_statreader_threshold_t *block);

private:
    // The rows a reply wrote (inserted, or merged its values into): the numbers of those the
    // source has numbered, the keys of the others, numbered once the reply is committed.
    struct WrittenRows
    {
        QVector<int> numbers;
        QVector<QByteArray> added;
    };
    // What a command in flight keeps between its replies.
    struct PendingCommand
    {
        RequestProperties request;
        // The rows its committed replies wrote, by their numbers in rowNumbers, when the
        // source makes several requests, and the value columns of those replies: a column a
        // later reply brings holds 0 in them where it holds NULL. A bit for each row of the
        // table keeps this small however many rows the command writes.
        QBitArray writtenRows;
        QSet<QString> columns;
        bool dataSeen = false;
        // A reply of the command was rolled back: the request ends failed.
        bool rowsFailed = false;
        // A data reply could not be read whole: its rows and those of the command's later
        // replies are not written, and the request ends failed.
        bool replyUnreadable = false;
        cvdb_api_statreader_list_t *list = nullptr;
        cvdb_api_statreader_graph_t *graph = nullptr;
        // Graph-like commands: the records held, the distinct times of a graph's records and
        // whether a record repeated one of them (it is not held).
        quint32 graphRecords = 0;
        TimeSet graphTimes;
        bool graphDuplicates = false;
        // Star lists: the listed parent's name, the type the children must have and the
        // name pattern of the wildcard element.
        QString starParent;
        quint32 starType = 0;
        QString starPattern;
    };
    // The parts of an error prefix; see sourceMessage.
    struct ErrorContext
    {
        QString path;
        QString name;
    };

    // Definition.
    bool parseSettings(const QDomElement &definition);
    void parseChildren(const QDomElement &definition);
    void parseIncludedFields(const QDomNode &node);
    void queuePath(const QString &path, const QString &sortby, bool severalPaths);
    void queueMergedList(const QDomElement &definition);
    void reject(const QString &message, int id);
    bool isIncluded(const QString &name) const;
    // The id of a total field of the object type's family, 0 for any other name.
    uint totalFieldId(quint32 objectType, const QString &name) const;

    // Queue operations, one per request kind.
    void queueListRequest(const QString &path, const QString &parent, int parentTaskId);
    void queueSubscriberCountRequest(const QString &path, const QString &parent,
                                     int parentTaskId);
    void queueSubscriberCountListRequest(const QString &path, const QString &parent,
                                         int parentTaskId);
    void queueRecursiveListRequest(const QString &path, const QString &parent, int parentTaskId);
    void queueDurationListRequest(const QString &path, const QString &parent, int parentTaskId);
    void queueSubItemCountListRequest(const QString &path, const QString &parent,
                                      int parentTaskId);
    void queueSubItemCountRequest(const QString &path, const QString &parent, int parentTaskId);
    void queueItemRequest(const QString &path, const QString &parent, int parentTaskId);
    void queueGraphRequest(const QString &path, const QString &parent, const QString &name,
                           int parentTaskId);
    void queueSubscriberCountGraphRequest(const QString &path, const QString &parent,
                                          const QString &name, int parentTaskId);
    void queueTotalsGraphRequest(const QString &path, int parentTaskId);
    void queueMergedListRequest(const QStringList &paths, bool andOperand, quint8 data,
                                int parentTaskId);
    void queueStarListRequest(const QString &path, int wildcardPosition, int parentTaskId);
    // The common part: one record per period, admitted in period order.
    void queuePeriods(const QString &type, const QString &path, const QString &parent,
                      const QString &name, quint32 splitType, int subtask, bool graphDates);
    void createFixedTable();
    void admit(const RequestProperties &request);

    // Send operations: false when the command could not be queued (the request has failed).
    bool send(const RequestProperties &request);
    bool sendListRequest(const RequestProperties &request);
    bool sendTotalsGraphRequest(const RequestProperties &request);
    bool sendGraphRequest(const RequestProperties &request);
    bool sendSubscriberCountRequest(const RequestProperties &request);
    bool sendSubscriberCountListRequest(const RequestProperties &request);
    bool sendSubscriberCountGraphRequest(const RequestProperties &request);
    bool sendItemRequest(const RequestProperties &request);
    bool sendRecursiveListRequest(const RequestProperties &request);
    bool sendMergedListRequest(const RequestProperties &request);
    bool sendStarListRequest(const RequestProperties &request);
    bool sendDurationListRequest(const RequestProperties &request);
    bool sendSubItemCountListRequest(const RequestProperties &request);
    bool sendSubItemCountRequest(const RequestProperties &request);
    // The requests that carry nothing but the period, the path and the split type.
    typedef cvdb_api_msg_cid_t (*PeriodRequestBuilder)(cvdb_api_handle_t *, cvdb_api_session_t,
                                                       const char *, const char *,
                                                       const char *, u32);
    bool sendPeriodRequest(PeriodRequestBuilder build, const RequestProperties &request,
                           const char *handlerSlot, const QString &statusText);
    cvdb_api_msg_cid_t sendListCommand(const RequestProperties &request,
                                       const cvdb_api_statreader_threshold_t *block);
    // More than the bytes the request's message needs (its texts exactly).
    qint64 requestBytes(const RequestProperties &request) const;
    bool registerSent(cvdb_api_msg_cid_t cid, const RequestProperties &request,
                      const char *handlerSlot, const QString &statusText);
    bool sendNextRequest();

    // Ends of commands and of the source.
    enum class Outcome { Done, Failed };
    void endCommand(cvdb_api_msg_cid_t cid, Outcome outcome, bool countBytes);
    void reportEnd(int task, bool ok, int ms, int bytes);
    // A request that will not be sent or whose command has ended: the wildcard expansion
    // that queued it may be over.
    void requestEnded(const RequestProperties &request, bool canceled = false);
    void childEnded(int starTask, bool canceled);
    void endExpansion(int starTask);
    void continueQueue();
    void failTask(cvdb_api_msg_cid_t cid);
    void checkFinished();
    // The rows of the table all come from one request: one period, one path, no wildcard.
    bool oneRequest() const { return periods.size() <= 1 && !severalRequests; }
    // Drops the queued requests as canceled; later ones are refused the same way.
    void dropQueue();
    // The database took no reply of the source: nothing more is asked for or written, and the
    // commands still open fail.
    void stopWriting();
    void addDeferredKey();
    static void releaseCommand(PendingCommand &command);
    PendingCommand *pendingCommand(cvdb_api_msg_cid_t cid);
    // The command of a data reply, its subtask's status text set (at its first data reply or
    // at each); an ok reply ends its command. Null for both and for commands of others.
    PendingCommand *dataReply(cvdb_api_msg_t *reply, const QString &text, bool everyReply);
    // Graph-like commands keep the records of all their data replies: the command at its ok
    // reply when it has records, else null.
    // The ok reply fails the command when records the first data reply announced did not
    // come (complete). A command that sends more records than the request asked for is
    // refused; distinctTimes: a record of a time already held is dropped instead.
    typedef cvdb_api_statreader_graph_t *(*GraphReader)(cvdb_api_msg_t *,
                                                        cvdb_api_statreader_graph_t *);
    typedef bool (*GraphEnd)(cvdb_api_msg_t *, const cvdb_api_statreader_graph_t *);
    PendingCommand *graphReply(cvdb_api_msg_t *reply, const QString &text, GraphReader read,
                               GraphEnd complete, bool distinctTimes);
    // Counts (and with distinctTimes thins) the records a data reply added after held.
    void holdGraphRecords(PendingCommand *command, cv_list_t *held, bool distinctTimes);
    // True when a reader met a field the reply does not hold: the command is marked and the
    // fault reported once; the caller then writes nothing of the reply.
    bool unreadable(cvdb_api_msg_t *reply, PendingCommand *command);

    // Shared operations.
    QString replaceNull(const QString &text) const;
    QVariant textValue(const QString &text) const;
    void debug(const QString &text);
    int addBytesRead(cvdb_api_msg_cid_t cid);
    int addElapsed();
    void executeQuery(const QString &query, const QString &errorText);
    QString sourceMessage(const QString &text, const ErrorContext &context = ErrorContext()) const;
    QString tableKey() const;
    QString failedToCreateTableText() const;
    QString failedToInsertValuesText() const;
    QString failedToAlterTableText() const;
    QString failedToDropTableText() const;

    // Tables.
    // The fixed columns of the source type's table, as statements spell them or plain.
    QStringList fixedColumns(bool forStatements) const;
    QString fixedDefinitions() const;
    // What a row of the table holds in a column for a value its record lacks.
    enum class AbsentValue { Null, Zero };
    // Creates the table with the wanted columns, or adds those it lacks; a column new to the
    // command gets absent in the rows that its earlier replies wrote (with one request, all
    // the rows of the table).
    bool ensureTable(const QVector<ServerColumn> &wanted, const QString &createType,
                     const ErrorContext &context, AbsentValue absent = AbsentValue::Null,
                     const PendingCommand *command = nullptr);
    // Sets a column to 0 where it is NULL in the rows of the numbers.
    bool zeroRows(const ServerColumn &column, const QBitArray &rows, const ErrorContext &context);
    // A row a reply writes, by its key (rowValuesKey), into written.
    void noteWritten(const QByteArray &key, WrittenRows *written) const;
    // After a committed reply of the command: the rows it wrote, new ones numbered, and the
    // columns it had.
    void commandWrote(PendingCommand *command, const WrittenRows &written,
                      const QVector<ServerColumn> &wanted);
    // Each reply is written in one transaction: commit when ok, else roll back. False when
    // the transaction could not begin or end (reported as the source's error).
    bool beginReply();
    bool endReply(bool ok);
    // Rows hold the fixed columns, then every value column of the table; the rows written are
    // reported on rowsTask when given.
    bool insertRows(const RowBatch &rows, const ErrorContext &context,
                    std::optional<int> rowsTask = std::nullopt);
    // The same for the tables keyed by name, parent and split type (and depth): a row whose
    // key an earlier reply of the source wrote is merged into the stored row, its counters
    // (the columns from counterColumn on) added up, its other columns taking the values of
    // the latest of the two periods.
    // The rows inserted or given the reply's values go to written when given.
    bool storeRows(const RowBatch &rows, const RequestProperties &request,
                   const ErrorContext &context, std::optional<int> rowsTask,
                   WrittenRows *written = nullptr);
    // How storeRows keys and merges the rows of the source's table.
    int keyColumnCount() const;
    int counterColumn() const;
    // The table carries its key from the start, so a reply that holds one key twice fails.
    bool keyInTable() const;
    // One key held twice by a reply, found before the database could: the reply fails.
    void reportRepeatedKey(const QVector<QVariant> &row, int keyColumns,
                           const ErrorContext &context);
    // A key with a NULL in it that the rows hold twice (the table's key lets it pass):
    // reported, and true.
    bool repeatsNullKey(const RowBatch &rows, int keyColumns, const ErrorContext &context);
    // The table's columns for the field bits (of the split type's family) and the value-type
    // bits of a reply, in table order: fields as the field mapper lists them, value types by
    // bit; left out are excluded names and, unless withReserved (records that hold their
    // fields by position), the reserved graph field 0x1000.
    void fieldColumns(quint32 splitType, quint32 mask, bool graphFields,
                      QVector<ServerColumn> *wanted, bool withReserved = false) const;
    void valueTypeColumns(quint32 mask, QVector<ServerColumn> *wanted) const;
    // The value column of each field bit and value-type bit, -1 for none.
    struct ColumnMap
    {
        int field[32];
        int type[32];
    };
    ColumnMap columnMap(quint32 splitType, bool graphFields, bool withReserved = false) const;
    bool passesRank(const cvdb_api_statreader_list_node_t *node, quint32 splitType);
    bool passesDistribution(const cvdb_api_statreader_list_node_t *node) const;
    // The list writer (list, merged list, recursive list); frees the nodes.
    bool writeListRows(cv_list_t *nodes, quint32 splitType, const QString &parentText,
                       PendingCommand *command);
    // Adds the values of rows to those of the stored rows with the same key.
    bool addToRows(const QVector<QVector<QVariant>> &rows, const ErrorContext &context);
    // A node's values into the row's value columns, which start at first.
    void listNodeValues(const cvdb_api_statreader_list_node_t *node, const ColumnMap &map,
                        QVector<QVariant> *row, int first) const;
    // The same into a row of the batch, from its first value column on.
    void listNodeCells(const cvdb_api_statreader_list_node_t *node, const ColumnMap &map,
                       CV::SqlValue *cells, RowBatch *batch) const;
    // A text as textValue gives it, and a reply's name as replyText and textValue give it, as
    // values of a row of the batch.
    CV::SqlValue textCell(RowBatch *batch, const QString &text) const;
    CV::SqlValue replyTextCell(RowBatch *batch, const char *text) const;
    // Reads a list reply into the command's header; the nodes of this reply are returned
    // unless keep is set, when they gather in the header.
    cv_list_t *readListReply(cvdb_api_msg_t *reply, PendingCommand *command, bool keep = false);
    // Rows of a table without server columns, in one transaction.
    bool writeFixedRows(const RowBatch &rows, const RequestProperties &request,
                        const ErrorContext &context, std::optional<int> rowsTask);
    // One row of a sub-item count table: one count per set bit of mask (the bits the reply
    // counts), in bit order.
    struct CountRow
    {
        QString name;
        QString parent;
        QString splitType;
        quint32 mask = 0;
        const quint32 *counts = nullptr;
    };
    // Count rows in one transaction; missing is the value of a column a row has no count for.
    bool writeCountRows(const QVector<CountRow> &counts, quint32 mask,
                        PendingCommand *command, const ErrorContext &context,
                        std::optional<int> rowsTask, const QVariant &missing);
    bool writeGraph(PendingCommand *command, cvdb_api_msg_cid_t cid);
    // The values of a graph record that holds its fields by position into the value columns
    // of a row of the batch; true when one of them is a stored value.
    bool graphValuesByPosition(const cvdb_api_statreader_graph_node_t *node, quint32 splitType,
                               const ColumnMap &map, CV::SqlValue *values,
                               RowBatch *batch) const;
    bool writeTotalsGraphNodes(cv_list_t *nodes, PendingCommand *command);
    void expandWildcard(cvdb_api_msg_cid_t cid);

    std::unique_ptr<CommandChannel> channel;
    FieldMapper *fieldMapper;
    CV::DatabaseAccess *database;
    TaskTracker *tasks;
    QXmlStreamWriter *errorWriter;

    QString textDone;
    QString textFailed;
    QString textCanceled;
    QString textSkipped;
    QString textAwaiting;

    QString sourceId = QStringLiteral("unnamed-source");
    QString sourceType;
    QList<Period> periods;
    int intervalKind = IntervalDay;
    quint32 maxResult = 0;
    quint32 sortAscending = 0;
    QString sortBy;
    quint32 numValues = 0;
    QList<ThresholdSpec> thresholds;
    QSet<QString> warnedThresholdFields;
    QHash<cvdb_api_msg_cid_t, PendingCommand> pendingRequests;
    QList<RequestProperties> requestQueue;
    qint64 bytesRead = 0;
    bool failed = false;
    qint64 elapsedMs = 0;
    QElapsedTimer lastMark;
    bool skipped = false;
    bool canceled = false;
    // A transaction of the source could not begin or commit (a full disk).
    bool writingStopped = false;
    // Subtasks that lost requests to cancelPending: they end "Canceled", not "Done".
    QSet<int> canceledTasks;
    // A star list's subtask whose expansion queued requests, until they have all ended.
    struct Expansion
    {
        int parentStar = -1;
        int open = 0;
        bool matched = false;
        bool canceled = false;
    };
    QHash<int, Expansion> expansions;
    // The star list's subtask while its expansion queues the children's requests.
    int expandingStar = -1;
    QStringList includedFields;
    QSet<QString> includedSet;
    bool skipEmptyRows = false;
    quint8 recursionDepth = 1;
    quint64 distributionTypes = 0;
    int taskId = -1;
    bool debugEnabled = true;
    bool replaceNulls = false;
    QStringList missingTypes;
    bool pathExpand = true;
    quint8 graphMode = 2;
    bool deferredIndex = true;
    QString customKey = QStringLiteral("default");
    bool withUsage = false;

    SqlDialect dialect;
    SourceTable table;
    SourceTable tableBeforeReply;
    // The source sends more than one request per period (several paths, wildcards).
    bool severalRequests = false;
    // With several requests, the keys (rowValuesKey) of the rows that committed replies of a
    // list, totals-graph or sub-item count list wrote, each with a number of its own: a list
    // row met before is added up with the new one, and a command marks the numbers of its
    // rows.
    KeyNumbers rowNumbers;
    // Keys of the rows of the other keyed tables written so far, with the period whose values
    // their columns that are no counters hold; and those of the reply being written.
    QHash<QByteArray, int> storedRowPeriods;
    QHash<QByteArray, int> replyRowPeriods;
    // The reply being written belongs to this source: its statement errors are reported here.
    bool writing = false;
    bool parsing = false;
    bool keyAdded = false;
};

} // namespace CVDataFetcher

#endif
