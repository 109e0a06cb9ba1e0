/*
 * Turns one data source definition into server requests and writes their replies into a table
 * named after the source id. parseDefinition reads the settings, drops the old table and queues
 * one request per path (or star list expansion); admit and sendNextRequest keep at most
 * maxCommandsInFlight commands pending, each held in pendingRequests by its cid until endCommand
 * takes it out and sends the next. Each reply is written inside its own transaction (beginReply,
 * endReply): ensureTable creates the table or adds the server's columns, and storeRows inserts
 * rows or, when several requests can share a key, merges them into the stored ones. checkFinished
 * ends the source once parsing is over and nothing is pending or queued; the skipped, failed and
 * canceled flags decide the final text.
 */
#include "statisticssource.h"
#include "statisticssource_p.h"

#include "commandchannel.h"
#include "cvdbsession.h"
#include "cvmessage.h"
#include "databaseaccess.h"
#include "fieldmapper.h"
#include "ipcserializer.h"
#include "tasktracker.h"

#include "cvdb_api_statreader.h"

#include "cv_list.h"
#include "cv_malloc.h"
#include "cv_msg.h"

#include <QDomElement>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QXmlStreamWriter>

namespace CVDataFetcher {

namespace {

// Compared against the lower-cased "type" attribute and against a request's type when send picks
// its sender.
const char typeList[] = "list";
const char typeGraph[] = "graph";
const char typeTotalsGraph[] = "totalsgraph";
const char typeSubscriberCountList[] = "subscribercountlist";
const char typeSubscriberCountGraph[] = "subscribercountgraph";
const char typeSubscriberCount[] = "subscribercount";
const char typeItem[] = "item";
const char typeRecursiveList[] = "recursivelist";
const char typeDurationList[] = "durationlist";
const char typeSubItemCountList[] = "subitemcountlist";
const char typeSubItemCount[] = "subitemcount";
const char typeMergedList[] = "mergedlist";

// Types outside this list, or named in missingTypes, are refused at the end of parseSettings.
bool isSourceType(const QString &type)
{
    // Built once on first call and shared by every source.
    static const QStringList types = { typeList, typeGraph, typeTotalsGraph,
                                       typeSubscriberCountList, typeSubscriberCountGraph,
                                       typeSubscriberCount, typeItem, typeRecursiveList,
                                       typeDurationList, typeSubItemCountList, typeSubItemCount,
                                       typeMergedList };
    return types.contains(type);
}

// Source types whose path may hold a wildcard element expanded through a star list.
bool expandsWildcards(const QString &type)
{
    // Totals graphs, items, subscriber counts and merged lists are absent: queuePath never expands
    // a totals graph or merged list, and expands items and subscriber counts for any '*'.
    static const QStringList types = { typeList, typeGraph, typeSubscriberCountList,
                                       typeSubscriberCountGraph, typeRecursiveList,
                                       typeDurationList, typeSubItemCountList,
                                       typeSubItemCount };
    return types.contains(type);
}

// An unsigned number attribute; an empty or missing one is the fallback. False for a text
// that is no number from 0 to 4294967295.
bool unsignedAttribute(const QDomElement &element, const QString &name, quint32 fallback,
                       quint32 *value)
{
    // Surrounding spaces are ignored, so an attribute of only spaces also takes the fallback.
    const QString text = element.attribute(name).trimmed();
    if (text.isEmpty()) {
        *value = fallback;
        return true;
    }
    bool ok = false;
    *value = text.toUInt(&ok);
    // Requiring a digit first refuses a text such as "+5" or "-0" whatever toUInt makes of it.
    // Example: "12" gives 12 and true, "4294967296" overflows and gives false.
    return ok && text.at(0).isDigit();
}

float floatAttribute(const QDomElement &element, const QString &name)
{
    bool ok = false;
    // A missing attribute reads as "0"; an unreadable one such as "abc" also gives 0.
    const float value = element.attribute(name, QStringLiteral("0")).toFloat(&ok);
    return ok ? value : 0.0f;
}

// Of a path in a message about it: a path can be as long as a file allows.
const int shownPathCharacters = 200;
// Of a source id that is too long, in the message that refuses it.
const int shownIdCharacters = 40;

// A bound value as the error report shows it; a batch column as its first values.
QString valueText(const QVariant &value)
{
    // Batch binding passes a column as a list of its values; a list of 25 shows its first 20
    // values and "...".
    if (value.type() != QVariant::List)
        return value.toString();
    const QVariantList list = value.toList();
    const int shown = qMin(list.size(), 20);
    QStringList texts;
    for (int i = 0; i < shown; ++i)
        texts << list.at(i).toString();
    if (shown < list.size())
        texts << QStringLiteral("...");
    return QLatin1Char('[') + texts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

StatisticsSource::StatisticsSource(std::unique_ptr<CommandChannel> commandChannel,
                                   FieldMapper *fieldMapper,
                                   CV::DatabaseAccess *database, TaskTracker *tasks,
                                   QXmlStreamWriter *errorWriter, QObject *parent)
    : DataSource(parent),
      channel(std::move(commandChannel)),
      fieldMapper(fieldMapper),
      database(database),
      tasks(tasks),
      errorWriter(errorWriter)
{
    // The task texts are translated once and reused by every report of the source.
    textDone = tr("Done");
    textFailed = tr("Failed");
    textCanceled = tr("Canceled");
    textSkipped = tr("Skipped");
    textAwaiting = tr("Awaiting server response");

    // Errors of every statement come back through this signal; logQueryError drops those raised
    // while writing is unset.
    connect(database, &CV::DatabaseAccess::queryError, this, &StatisticsSource::logQueryError);

    // The database access names its connection after its own address.
    const QString connectionName =
        QStringLiteral("cvclient-") + QString::number(qintptr(database));
    // The false argument looks the connection up without opening it; only its driver name is
    // wanted.
    const QString driver = QSqlDatabase::database(connectionName, false).driverName().toUpper();
    // The dialect decides column types and quoting for every statement of the source, so it is set
    // before any definition is parsed.
    dialect.odbc = driver == QLatin1String("QODBC") || driver == QLatin1String("ODBC");
    // On SQLite the key goes into CREATE TABLE itself instead of being added by addDeferredKey at
    // the end.
    if (!dialect.odbc) {
        tasks->verbose(tr("SQLite database used, disabling deferred index creation."), taskId);
        deferredIndex = false;
    }
}

DataSource *StatisticsSource::create(const SourceSetup &setup, QObject *parent)
{
    // The channel is made for the setup's session; errors of that session reach onError below,
    // which ignores cids this source does not hold.
    auto *source = new StatisticsSource(CommandChannel::forSession(setup.session),
                                        setup.fieldMapper, setup.database, setup.taskTracker,
                                        setup.taskTracker->ipcSerializer()->xmlWriter(), parent);
    source->setDebugEnabled(setup.debugEnabled);
    source->setReplaceNulls(setup.replaceNulls);
    source->setMissingTypes(setup.missingSourceTypes);
    connect(setup.session, &CVDB::Session::error, source, &StatisticsSource::onError);
    return source;
}

StatisticsSource::~StatisticsSource()
{
    // Frees the list and graph records still held by commands whose reply never ended.
    for (PendingCommand &command : pendingRequests)
        releaseCommand(command);
}

RequestProperties StatisticsSource::pendingRequest(cvdb_api_msg_cid_t cid) const
{
    // An unknown cid gives a default-constructed RequestProperties.
    return pendingRequests.value(cid).request;
}

void StatisticsSource::reject(const QString &message, int id)
{
    tasks->error(message, id);
    // A skipped source ends with the "Skipped" text in checkFinished, ahead of failed or canceled.
    skipped = true;
}

void StatisticsSource::parseDefinition(const QDomElement &definition)
{
    // While parsing is set, checkFinished does nothing, so a request that ends at once while paths
    // are still being queued cannot finish the source early.
    parsing = true;
    if (parseSettings(definition)) {
        const QString type = sourceType;
        if (type == QLatin1String(typeMergedList)) {
            queueMergedList(definition);
        } else {
            QStringList paths;
            if (definition.hasAttribute(QStringLiteral("path"))) {
                paths = splitPaths(definition.attribute(QStringLiteral("path")));
                // Each path is made to end in '/', so "a/b" and "a/b/" give the same request.
                for (QString &path : paths) {
                    if (!path.endsWith(QLatin1Char('/')))
                        path += QLatin1Char('/');
                }
            }
            // Without a path nothing would ever finish the source.
            if (paths.isEmpty()) {
                reject(tr("No paths are defined in source %1, skipping.").arg(sourceId), taskId);
            } else {
                // Several paths, or a path whose wildcards expand, make several requests
                // whose rows may share a key.
                severalRequests = paths.size() >= 2 || hasWildcard(paths.first(), 0);
                const QString sortby = definition.attribute(QStringLiteral("sortby"));
                // The flag for several paths makes queuePath derive a name and a parent from each
                // path.
                for (const QString &path : qAsConst(paths))
                    queuePath(path, sortby, paths.size() >= 2);
            }
        }
    }
    // Also finishes a source that was refused or whose every request already ended during parsing.
    parsing = false;
    checkFinished();
}

bool StatisticsSource::parseSettings(const QDomElement &definition)
{
    bool ok = false;
    // A task attribute that is not a number reports to task 0.
    taskId = definition.attribute(QStringLiteral("task"), QStringLiteral("0")).toInt(&ok);
    if (!ok)
        taskId = 0;
    sourceId = definition.attribute(QStringLiteral("id"), QStringLiteral("unnamed-source"));
    // The id names the table and every message of the source: a text of megabytes would be
    // copied into each of them.
    if (sourceId.size() > maxIdLength) {
        const int length = sourceId.size();
        // The shortened id stays as the source id, so later messages never carry the whole text.
        sourceId = sourceId.left(shownIdCharacters) + QStringLiteral("...");
        reject(tr("Invalid data source id: %1 has %2 characters, more than %3.")
                   .arg(sourceId)
                   .arg(length)
                   .arg(maxIdLength),
               -1);
        return false;
    }
    if (!definition.hasAttribute(QStringLiteral("task"))) {
        tasks->warning(tr("No task attribute in datasource %1, progress might be incorrect.")
                           .arg(sourceId),
                       -1);
    }
    // Bytes and time are per definition: a source that parses again starts from zero.
    bytesRead = 0;
    elapsedMs = 0;

    // The literal "default" stands for the key tableKey derives from the type; an empty attribute
    // means no key at all.
    customKey = definition.attribute(QStringLiteral("customkey"), defaultKeyText());
    if (customKey != defaultKeyText())
        tasks->verbose(tr("Overriding default key/index with: %1").arg(customKey), taskId);

    // The id names the table in every statement of the source.
    if (!CV::DatabaseAccess::isValidIdentifier(sourceId)) {
        reject(tr("Invalid data source id: %1").arg(sourceId), -1);
        return false;
    }
    // Checked before any statement runs: a refused source leaves its old table alone.
    if (customKey != defaultKeyText() && !customKey.isEmpty() && !isValidKeyClause(customKey)) {
        reject(tr("Invalid data source (%1), the custom key \"%2\" is no key over column "
                  "names.")
                   .arg(sourceId, customKey),
               taskId);
        return false;
    }
    // Runs only after the id and custom key checks passed, so the source always starts from an
    // empty table.
    executeQuery(QStringLiteral("DROP TABLE IF EXISTS ") + sourceId,
                 sourceMessage(failedToDropTableText()));

    tasks->verbose(tr("Parsing source: %1").arg(sourceId), -1);
    periods.clear();
    // Set before table.reset below, because fixedColumns reads the type.
    sourceType = definition.attribute(QStringLiteral("type")).toLower();
    const bool totalsGraph = sourceType == QLatin1String(typeTotalsGraph);
    const QString interval = definition.attribute(QStringLiteral("interval"));
    qint64 refusedPeriods = 0;
    // periods receives each time span a request covers; refusedPeriods counts what the interval
    // would give beyond maxPeriods.
    intervalKind = parseInterval(interval, totalsGraph, QDateTime::currentDateTime(), &periods,
                                 &refusedPeriods);
    if (refusedPeriods > 0) {
        reject(tr("Invalid data source (%1), the interval \"%2\" gives %3 periods, more than "
                  "%4.")
                   .arg(sourceId, interval)
                   .arg(refusedPeriods)
                   .arg(maxPeriods),
               -1);
        return false;
    }
    // The fixed names given here use the plain "offset" spelling; reset keeps them so that no
    // server column takes a fixed column's name.
    table.reset(sourceId, fixedColumns(false), dialect);
    numValues = 0;
    skipEmptyRows = false;
    // Only the exact text "true" turns usage on.
    withUsage = definition.attribute(QStringLiteral("usage"), QStringLiteral("false"))
                == QLatin1String("true");
    // Any value but "none" (case and spaces ignored) lets wildcards expand, including a missing
    // attribute.
    pathExpand = definition.attribute(QStringLiteral("pathexpand"), QStringLiteral("wildcard"))
                     .trimmed()
                     .toLower()
                 != QLatin1String("none");

    if (periods.isEmpty()) {
        reject(tr("Invalid data source (%1), no valid interval was found.").arg(sourceId), -1);
        return false;
    }
    for (const Period &period : qAsConst(periods)) {
        if (!period.first.isValid() || !period.second.isValid()) {
            reject(tr("Invalid data source (%1), the interval \"%2\" holds a period that "
                      "cannot be read.")
                       .arg(sourceId, interval),
                   -1);
            return false;
        }
    }

    parseChildren(definition);
    // The first addElapsed measures from here, so parsing time before this point is not counted.
    lastMark.start();

    const QString type = sourceType;
    // The type is checked only after the table was dropped and the children read, so an unknown
    // type still leaves an empty table.
    if (!isSourceType(type) || missingTypes.contains(type)) {
        reject(tr("Unknown datasource type %1, skipping.").arg(sourceType), taskId);
        return false;
    }
    if (type == QLatin1String(typeList) || type == QLatin1String(typeRecursiveList)) {
        // Only list and recursive list sources read the distribution attribute; others keep the
        // mask they had.
        distributionTypes =
            distributionMask(definition.attribute(QStringLiteral("distribution")));
    }
    // A number that cannot be read must not become 0, which means something else.
    const auto number = [&](const char *name, quint32 fallback, quint32 *value,
                            quint32 largest = std::numeric_limits<quint32>::max()) {
        // largest is used only in the message; the range itself is checked by the caller.
        if (unsignedAttribute(definition, QLatin1String(name), fallback, value))
            return true;
        reject(tr("Invalid data source (%1), the attribute %2 (\"%3\") is no number from 0 to "
                  "%4.")
                   .arg(sourceId, QLatin1String(name),
                        definition.attribute(QLatin1String(name)).left(40))
                   .arg(largest),
               taskId);
        return false;
    };
    if (type == QLatin1String(typeList)) {
        sortAscending = isAscending(definition.attribute(QStringLiteral("sortorder")));
        // A missing maxresult reads as 0, which writeCVDBError treats as not set.
        if (!number("maxresult", 0, &maxResult))
            return false;
    } else if (type == QLatin1String(typeGraph)) {
        if (!number("numvalues", 0, &numValues))
            return false;
        skipEmptyRows = definition.attribute(QStringLiteral("skipemptyrows"),
                                             QStringLiteral("false"))
                            .toLower()
                        == QLatin1String("true");
        // "size" selects mode 1; any other text, or none, selects mode 2.
        graphMode = definition.attribute(QStringLiteral("mode"), QStringLiteral("speed"))
                            == QLatin1String("size")
                        ? 1
                        : 2;
    } else if (type == QLatin1String(typeSubscriberCountGraph)) {
        if (!number("numvalues", 0, &numValues))
            return false;
    } else if (type == QLatin1String(typeRecursiveList)) {
        quint32 depth = 1;
        // Example: depth="300" is read as 300, passes this call and is refused by the check below;
        // depth="x" is refused here.
        if (!number("depth", 1, &depth, 255))
            return false;
        // The request carries the depth in one byte.
        if (depth > 255) {
            reject(tr("Invalid data source (%1), depth %2 is above 255.")
                       .arg(sourceId)
                       .arg(depth),
                   taskId);
            return false;
        }
        recursionDepth = quint8(depth);
    }
    return true;
}

void StatisticsSource::parseChildren(const QDomElement &definition)
{
    // Included fields and thresholds come only from this definition, never from an earlier one.
    includedFields.clear();
    includedSet.clear();
    thresholds.clear();
    for (QDomElement child = definition.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        // Tags compare case-insensitively; children with other tags are ignored here.
        const QString tag = child.tagName().toLower();
        if (tag == QLatin1String("includedfields")) {
            parseIncludedFields(child);
        } else if (tag == QLatin1String("threshold")) {
            ThresholdSpec spec;
            spec.field = child.attribute(QStringLiteral("field"));
            // A missing or unreadable minimum or maximum becomes 0.
            spec.minimum = floatAttribute(child, QStringLiteral("minimum"));
            spec.maximum = floatAttribute(child, QStringLiteral("maximum"));
            thresholds.append(spec);
        }
    }
}

void StatisticsSource::queuePath(const QString &path, const QString &sortby, bool severalPaths)
{
    const bool totalsGraph = sourceType == QLatin1String(typeTotalsGraph);
    // Stays -1 for a totals graph, whose path is never searched for a wildcard.
    int position = -1;
    if (!totalsGraph) {
        int length = 0;
        QString type;
        position = findWildcard(path, 0, length, type);
    }
    // Runs for every path before the request is chosen, including totals graphs and expanded
    // paths.
    updateType(path, sortby);
    QString name;
    QString parent;
    if (severalPaths && !totalsGraph)
        nameAndParent(path, name, parent);

    const QString &type = sourceType;
    if (totalsGraph) {
        // A totals graph is always one request for its path, whatever the path holds.
        queueTotalsGraphRequest(path, taskId);
        return;
    }
    if (expandsWildcards(type)) {
        // With pathexpand="none", a wildcard path is sent as it stands by the plain request below.
        if (position != -1 && pathExpand) {
            queueStarListRequest(path, position, taskId);
            return;
        }
    } else if (path.contains(QLatin1Char('*'))) {
        // Items and subscriber counts name single objects: a '*' always asks for expansion.
        queueStarListRequest(path, position, taskId);
        return;
    }
    // A merged list never reaches this chain, and a type not named here queues nothing.
    if (type == QLatin1String(typeList))
        queueListRequest(path, name, taskId);
    else if (type == QLatin1String(typeGraph))
        queueGraphRequest(path, parent, name, taskId);
    else if (type == QLatin1String(typeSubscriberCountList))
        queueSubscriberCountListRequest(path, parent, taskId);
    else if (type == QLatin1String(typeSubscriberCountGraph))
        queueSubscriberCountGraphRequest(path, parent, name, taskId);
    else if (type == QLatin1String(typeSubscriberCount))
        queueSubscriberCountRequest(path, parent, taskId);
    else if (type == QLatin1String(typeItem))
        queueItemRequest(path, parent, taskId);
    else if (type == QLatin1String(typeRecursiveList))
        queueRecursiveListRequest(path, parent, taskId);
    else if (type == QLatin1String(typeDurationList))
        queueDurationListRequest(path, name, taskId);
    else if (type == QLatin1String(typeSubItemCountList))
        queueSubItemCountListRequest(path, parent, taskId);
    else if (type == QLatin1String(typeSubItemCount))
        queueSubItemCountRequest(path, parent, taskId);
}

// Paths come from path children only; the definition's own path attribute is not used for a merged
// list.
void StatisticsSource::queueMergedList(const QDomElement &definition)
{
    QStringList paths;
    for (QDomNode node = definition.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        if (element.isNull())
            continue;
        if (element.tagName().toLower() != QLatin1String("path")) {
            tasks->warning(tr("Skipping unknown child element \"%1\" in source: %2")
                               .arg(element.tagName(), sourceId),
                           -1);
            continue;
        }
        QString path = element.text();
        // A path attribute wins over the element's text.
        if (element.hasAttribute(QStringLiteral("path")))
            path = element.attribute(QStringLiteral("path"));
        path = path.trimmed();
        int length = 0;
        QString type;
        // An empty or wildcard path is reported and left out without refusing the source; only a
        // list left empty does that.
        if (path.isEmpty()) {
            tasks->error(tr("Merged list path entry is empty, skipping."), taskId);
        } else if (findWildcard(path, 0, length, type) != -1) {
            tasks->error(tr("Wildcard expansion not supported in merged list calls, skipping "
                            "path: %1")
                             .arg(path),
                         taskId);
        } else {
            paths.append(path);
        }
    }
    if (paths.isEmpty()) {
        reject(tr("No paths are defined for merged list call in source %1, skipping.")
                   .arg(sourceId),
               taskId);
        return;
    }
    const bool andOperand =
        isAndOperand(definition.attribute(QStringLiteral("operand"), QStringLiteral("and")));
    const bool withData = definition.attribute(QStringLiteral("data"), QStringLiteral("true"))
                          != QLatin1String("false");
    queueMergedListRequest(paths, andOperand, withData ? 1 : 0, taskId);
}

// --- Shared operations ---------------------------------------------------------------------

QString StatisticsSource::replaceNull(const QString &text) const
{
    // With replaceNulls set, a null text becomes an empty one, so the column gets '' instead of
    // NULL.
    return replaceNulls && text.isNull() ? QStringLiteral("") : text;
}

QVariant StatisticsSource::textValue(const QString &text) const
{
    const QString value = replaceNull(text);
    // A null text stays a null of string type, so it is bound as a typed NULL.
    return value.isNull() ? QVariant(QVariant::String) : QVariant(value);
}

void StatisticsSource::debug(const QString &text)
{
    if (debugEnabled)
        tasks->debug(text);
}

int StatisticsSource::addBytesRead(cvdb_api_msg_cid_t cid)
{
    // The channel's byte count for the command is added to the source's total as well as returned.
    const int bytes = channel->commandByteCount(cid);
    bytesRead += bytes;
    return bytes;
}

int StatisticsSource::addElapsed()
{
    // The first call finds no valid mark and counts 0; each later call counts the time since the
    // call before.
    qint64 ms = 0;
    if (lastMark.isValid())
        ms = lastMark.restart();
    else
        lastMark.start();
    elapsedMs += ms;
    // The source's total keeps the full 64-bit time; only the returned value is capped for the
    // task display.
    return int(qMin<qint64>(ms, std::numeric_limits<int>::max()));
}

int StatisticsSource::ratePerSecond(qint64 count, qint64 ms)
{
    if (count == 0 || ms == 0)
        return 0;
    // Example: 5000 bytes in 250 ms give 5000 / 0.25 = 20000 per second.
    const double rate = double(count) / (double(ms) / 1000.0);
    // A rate beyond int range is shown as the largest int.
    return int(qBound<qint64>(0, qRound64(rate), std::numeric_limits<int>::max()));
}

void StatisticsSource::executeQuery(const QString &query, const QString &errorText)
{
    WriteScope scope(writing);
    // The prefix goes in front of the database's own error text; sourceMessage ends with ": " for
    // that reason.
    database->setErrorPrefix(errorText);
    debug(tr("Query: %1").arg(query));
    database->executeQuery(query, QSourceLocation());
}

QString StatisticsSource::sourceMessage(const QString &text, const ErrorContext &context) const
{
    // Example: "Source s1 (list): Failed to create table path: /a/ name: b: " when both context
    // parts are set.
    QString message = tr("Source %1 (%2): %3").arg(sourceId, sourceType, text);
    if (!context.path.isEmpty())
        message += QStringLiteral(" path: ") + context.path;
    if (!context.name.isEmpty())
        message += QStringLiteral(" name: ") + context.name;
    return message + QStringLiteral(": ");
}

QString StatisticsSource::failedToCreateTableText() const
{
    return tr("Failed to create table");
}

QString StatisticsSource::failedToInsertValuesText() const
{
    return tr("Failed to insert values");
}

QString StatisticsSource::failedToAlterTableText() const
{
    return tr("Failed to alter table");
}

QString StatisticsSource::failedToDropTableText() const
{
    return tr("Failed to drop table");
}

QString StatisticsSource::defaultKeyText()
{
    return QStringLiteral("default");
}

QString StatisticsSource::sqlType(int kind)
{
    // Any kind other than 1 gives BIGINT.
    return kind == 1 ? QStringLiteral("REAL") : QStringLiteral("BIGINT");
}

bool StatisticsSource::isAndOperand(const QString &operand)
{
    return operand != QLatin1String("or");
}

quint32 StatisticsSource::isAscending(const QString &order)
{
    // Ascending gives all bits set, anything else 0; the case of the text does not matter.
    return order.toLower() == QLatin1String("ascending") ? 0xFFFFFFFFu : 0u;
}

QString StatisticsSource::tableKey() const
{
    // The clause starts with ", " so that it can follow the columns of CREATE TABLE;
    // addDeferredKey cuts those two characters off.
    if (customKey == defaultKeyText()) {
        static const QStringList rowKeyed = { typeList, typeRecursiveList, typeItem,
                                              typeMergedList };
        static const QStringList timeKeyed = { typeGraph, typeTotalsGraph,
                                               typeSubscriberCountGraph };
        static const QStringList nameKeyed = { typeSubscriberCountList, typeSubscriberCount,
                                               typeDurationList, typeSubItemCountList,
                                               typeSubItemCount };
        // SQLite's primary key lets a NULL stand in a key column, never equal to another; a
        // server database's refuses NULL, so there a unique key gives that meaning.
        const QString kind = dialect.odbc ? QStringLiteral(", UNIQUE ")
                                          : QStringLiteral(", PRIMARY KEY ");
        // Example: a list on ODBC gives ", UNIQUE (name, parent, splittype, depth)".
        if (rowKeyed.contains(sourceType))
            return kind + QStringLiteral("(name, parent, splittype, depth)");
        if (timeKeyed.contains(sourceType))
            return kind + QStringLiteral("(timestamp, parent, name)");
        if (nameKeyed.contains(sourceType))
            return kind + QStringLiteral("(name, parent, splittype)");
        return QString();
    }
    if (!customKey.isEmpty())
        return QStringLiteral(", ") + customKey;
    return QString();
}

// --- Requests in flight --------------------------------------------------------------------

void StatisticsSource::admit(const RequestProperties &queued)
{
    // A canceled source sends nothing more: the request's task shows canceled and the expansion
    // that asked for it ends as canceled.
    if (canceled) {
        // A reply still in flight (a star list) may ask for more after the cancel.
        tasks->taskText(queued.taskId, textCanceled);
        canceledTasks.insert(queued.taskId);
        if (expandingStar >= 0)
            expansions[expandingStar].canceled = true;
        return;
    }
    RequestProperties request = queued;
    if (expandingStar >= 0) {
        // A child of a star list expansion counts as open in it until requestEnded, so the
        // expansion ends only after its last child.
        request.starTask = expandingStar;
        ++expansions[expandingStar].open;
    }
    // Past the limit the request waits in requestQueue; sendNextRequest sends it when a command
    // ends.
    if (pendingRequests.size() >= maxCommandsInFlight)
        requestQueue.append(request);
    else if (!send(request))
        requestEnded(request);
}

bool StatisticsSource::send(const RequestProperties &request)
{
    typedef bool (StatisticsSource::*Sender)(const RequestProperties &);
    // The type names map to their senders; "starlist" is used only by expansion requests.
    static const QList<QPair<QString, Sender>> senders = {
        { typeTotalsGraph, &StatisticsSource::sendTotalsGraphRequest },
        { typeGraph, &StatisticsSource::sendGraphRequest },
        { typeList, &StatisticsSource::sendListRequest },
        { typeSubscriberCount, &StatisticsSource::sendSubscriberCountRequest },
        { typeSubscriberCountList, &StatisticsSource::sendSubscriberCountListRequest },
        { typeSubscriberCountGraph, &StatisticsSource::sendSubscriberCountGraphRequest },
        { typeItem, &StatisticsSource::sendItemRequest },
        { typeRecursiveList, &StatisticsSource::sendRecursiveListRequest },
        { typeMergedList, &StatisticsSource::sendMergedListRequest },
        { QStringLiteral("starlist"), &StatisticsSource::sendStarListRequest },
        { typeDurationList, &StatisticsSource::sendDurationListRequest },
        { typeSubItemCountList, &StatisticsSource::sendSubItemCountListRequest },
        { typeSubItemCount, &StatisticsSource::sendSubItemCountRequest },
    };
    // Checked before any sender runs, so an oversized request never reaches the channel.
    if (requestBytes(request) > CV_MSG_MAX_PAYLOAD) {
        // A field that does not fit would be left out, and every field after it would shift.
        QString paths = request.paths.join(QStringLiteral(", "));
        if (paths.size() > shownPathCharacters)
            paths = paths.left(shownPathCharacters) + QStringLiteral("...");
        tasks->error(tr("Source %1 (%2): the request for %3 is too large: it needs more than "
                        "the %4 bytes of one message, so it is not sent.")
                         .arg(sourceId, request.type, paths)
                         .arg(int(CV_MSG_MAX_PAYLOAD)),
                     request.taskId);
        reportEnd(request.taskId, false, addElapsed(), 0);
        failed = true;
        return false;
    }
    // Linear lookup over thirteen entries, first match wins.
    for (const auto &sender : senders) {
        if (sender.first == request.type)
            return (this->*sender.second)(request);
    }
    // An unknown type sets no failure; the caller still ends the request.
    tasks->warning(tr("Unknown type found in request queue, ignoring."), -1);
    return false;
}

qint64 StatisticsSource::requestBytes(const RequestProperties &request) const
{
    // The header, a path count, the numbers of the longest layout and a whole threshold
    // block: more than any request carries besides its texts.
    qint64 bytes = 8 + 4 + 24 + (thresholds.isEmpty() ? 4 : 4 + 8 * 32);
    // Each text costs a 4-byte length, its UTF-8 bytes and one byte more: "a/b/" costs 9.
    const auto text = [](const QString &value) { return 4 + qint64(value.toUtf8().size()) + 1; };
    bytes += text(request.startDate) + text(request.endDate);
    for (const QString &path : request.paths) {
        bytes += text(path);
        // Counting stops once the limit is passed; the exact total is then not needed.
        if (bytes > CV_MSG_MAX_PAYLOAD)
            break;
    }
    return bytes;
}

bool StatisticsSource::registerSent(cvdb_api_msg_cid_t cid, const RequestProperties &request,
                                    const char *handlerSlot, const QString &statusText)
{
    // A cid of 0 means the channel did not send the command.
    if (cid == 0) {
        // No reply would ever come: the request fails now instead of holding the source open.
        tasks->error(tr("Source %1 (%2): the request for %3 could not be sent.")
                         .arg(sourceId, request.type, request.paths.join(QStringLiteral(", "))),
                     request.taskId);
        reportEnd(request.taskId, false, addElapsed(), 0);
        failed = true;
        return false;
    }
    // operator[] makes the entry; an entry left under the same cid has its records freed before it
    // is replaced.
    PendingCommand &command = pendingRequests[cid];
    releaseCommand(command);
    command = PendingCommand();
    command.request = request;
    tasks->taskText(request.taskId, textAwaiting);
    // The reply is delivered to the named slot of this source; the status text goes with the
    // command.
    channel->registerCommand(cid, this, handlerSlot, CVMessage(0), statusText);
    return true;
}

bool StatisticsSource::sendNextRequest()
{
    // Returns true after the first successful send, so one call sends at most one request;
    // requests that fail to send are ended and the loop tries the next.
    while (pendingRequests.size() < maxCommandsInFlight && !requestQueue.isEmpty()) {
        const RequestProperties request = requestQueue.takeFirst();
        if (send(request))
            return true;
        requestEnded(request);
    }
    return false;
}

void StatisticsSource::releaseCommand(PendingCommand &command)
{
    // The pointers are cleared so that the entry no longer refers to freed records.
    cvdb_api_statreader_list_free(command.list);
    command.list = nullptr;
    cvdb_api_statreader_graph_free(command.graph);
    command.graph = nullptr;
}

StatisticsSource::PendingCommand *StatisticsSource::pendingCommand(cvdb_api_msg_cid_t cid)
{
    auto it = pendingRequests.find(cid);
    return it == pendingRequests.end() ? nullptr : &it.value();
}

// Returns the command a data reply belongs to, or null when the caller has nothing to write.
StatisticsSource::PendingCommand *StatisticsSource::dataReply(cvdb_api_msg_t *reply,
                                                              const QString &text,
                                                              bool everyReply)
{
    const cvdb_api_msg_cid_t cid = cvdb_api_msg_cid(reply);
    // The closing OK reply ends the command here; the caller gets null and stops.
    if (isOkReply(reply)) {
        finishTask(cid);
        return nullptr;
    }
    PendingCommand *command = isDataReply(reply) ? pendingCommand(cid) : nullptr;
    // Once a command's reply was found unreadable, or writing stopped for the source, later parts
    // of the reply are not read.
    if (!command || command->replyUnreadable || writingStopped)
        return nullptr;
    // With everyReply the text is set for each data reply, otherwise only for the first.
    if (!text.isEmpty() && (everyReply || !command->dataSeen))
        tasks->taskText(command->request.taskId, text);
    command->dataSeen = true;
    return command;
}

// Collects graph records over every data reply of a command and hands back the command only on the
// OK reply with a complete graph.
StatisticsSource::PendingCommand *StatisticsSource::graphReply(cvdb_api_msg_t *reply,
                                                               const QString &text,
                                                               GraphReader read,
                                                               GraphEnd complete,
                                                               bool distinctTimes)
{
    PendingCommand *command = pendingCommand(cvdb_api_msg_cid(reply));
    if (!command || writingStopped)
        return nullptr;
    if (isDataReply(reply) && !command->replyUnreadable) {
        if (!command->graph)
            tasks->taskText(command->request.taskId, text);
        command->dataSeen = true;
        // The last record held before this reply, so holdGraphRecords looks only at the records
        // this reply added.
        cv_list_t *held = command->graph ? cv_list_last(command->graph->nodes) : nullptr;
        command->graph = read(reply, command->graph);
        if (!unreadable(reply, command) && command->graph)
            holdGraphRecords(command, held, distinctTimes);
    }
    // A data reply ends here with null: the graph is written only once the OK reply arrives.
    if (!isOkReply(reply) || !command->graph || command->replyUnreadable)
        return nullptr;
    // Records the first reply announced and that never came.
    if (!complete(reply, command->graph)) {
        unreadable(reply, command);
        return nullptr;
    }
    return command;
}

void StatisticsSource::holdGraphRecords(PendingCommand *command, cv_list_t *held,
                                        bool distinctTimes)
{
    // The records stay until the command ends: no more of them than the request asked for,
    // whatever the server announces or sends, nor a larger usage bitmap. A graph record of a
    // time already held is never written, so it is not held either.
    cvdb_api_statreader_graph_t *graph = command->graph;
    // A source without numvalues lets the server choose how many values it sends; a year of
    // five-minute samples still fits under this ceiling.
    const quint64 recordLimit = numValues ? numValues : quint64(1) << 17;
    // With no earlier record, the whole list is new.
    cv_list_t *item = held ? held->next : graph->nodes;
    // Past the limit nothing more is looked at: the command is refused.
    while (item && command->graphRecords <= recordLimit) {
        cv_list_t *next = item->next;
        if (distinctTimes) {
            const quint32 time =
                static_cast<const cvdb_api_statreader_graph_node_t *>(item->data)->timestamp;
            // A timestamp already held means the record is unlinked and freed, and graphDuplicates
            // remembers that one was dropped.
            if (!command->graphTimes.insert(time)) {
                command->graphDuplicates = true;
                graph->nodes = cv_list_unlink(graph->nodes, item);
                cv_free(item->data);
                cv_list_free_node(item);
                item = next;
                continue;
            }
        }
        ++command->graphRecords;
        item = next;
    }
    // The usage bitmap: an entry for every 16 records, and one more for a repeated record.
    const quint64 bitmapBytes = 2 * ((recordLimit + 15) / 16 + 1);
    if (command->graphRecords <= recordLimit && graph->usage_received <= bitmapBytes)
        return;
    const RequestProperties &request = command->request;
    tasks->error(tr("Source %1 (%2): the reply to the request for %3 holds more than the %4 "
                    "values it asked for; the request is refused and its rows are not "
                    "written.")
                     .arg(sourceId, request.type, request.paths.join(QStringLiteral(", ")))
                     .arg(recordLimit),
                 request.taskId);
    // As for a reply that cannot be read: nothing more of the command is read, and it fails.
    command->replyUnreadable = true;
    // All records of the command are freed, the ones of earlier replies included, so none of them
    // is written.
    cvdb_api_statreader_graph_free(command->graph);
    command->graph = nullptr;
    command->graphTimes.clear();
}

bool StatisticsSource::unreadable(cvdb_api_msg_t *reply, PendingCommand *command)
{
    // Returns true for every faulty reply, but reports only the first of a command.
    if (!cvdb_api_msg_has_fault(reply))
        return false;
    if (!command->replyUnreadable) {
        command->replyUnreadable = true;
        const RequestProperties &request = command->request;
        tasks->error(tr("Source %1 (%2): a reply to the request for %3 cannot be read (%4 at "
                        "%5:%6); its rows are not written.")
                         .arg(sourceId, request.type,
                              request.paths.join(QStringLiteral(", ")),
                              QString::fromUtf8(reply->fault_function),
                              QString::fromUtf8(reply->fault_source))
                         .arg(reply->fault_line),
                     request.taskId);
    }
    return true;
}

void StatisticsSource::reportEnd(int task, bool ok, int ms, int bytes)
{
    // Progress is set full whether the task succeeded or not.
    tasks->taskProgress(task, fullProgress());
    tasks->taskText(task, ok ? textDone : textFailed);
    tasks->taskTime(task, ms);
    tasks->taskRate(task, ratePerSecond(bytes, ms));
}

void StatisticsSource::endCommand(cvdb_api_msg_cid_t cid, Outcome outcome, bool countBytes)
{
    const int ms = addElapsed();
    // Only a command that ended done adds its bytes to the source total; a failed one still shows
    // its rate on its task.
    const int bytes = countBytes ? addBytesRead(cid) : channel->commandByteCount(cid);
    PendingCommand command = pendingRequests.take(cid);
    // A done command still fails when writing its rows failed or a reply could not be read.
    const bool ok = outcome == Outcome::Done && !command.rowsFailed && !command.replyUnreadable;
    const int task = command.request.taskId;
    // Such a task keeps the canceled text and does not get full progress.
    if (ok && canceledTasks.contains(task)) {
        // Periods of the subtask were dropped: it is not done.
        tasks->taskText(task, textCanceled);
        tasks->taskTime(task, ms);
        tasks->taskRate(task, ratePerSecond(bytes, ms));
    } else {
        reportEnd(task, ok, ms, bytes);
    }
    releaseCommand(command);
    if (!ok)
        failed = true;
    // Runs after the command left pendingRequests, so the queue and checkFinished below see it
    // gone.
    requestEnded(command.request);
    continueQueue();
}

void StatisticsSource::requestEnded(const RequestProperties &request, bool canceled)
{
    // Only requests made by a star list expansion belong to one.
    if (request.starTask >= 0)
        childEnded(request.starTask, canceled);
}

void StatisticsSource::childEnded(int starTask, bool canceled)
{
    const auto it = expansions.find(starTask);
    if (it == expansions.end())
        return;
    // A canceled child makes the whole expansion end as canceled.
    it->canceled = it->canceled || canceled;
    // The expansion still queueing its children is ended by it.
    if (--it->open > 0 || starTask == expandingStar)
        return;
    // Example: an expansion with two open children ends only when the second one ends, and only
    // once it queues no more children.
    endExpansion(starTask);
}

void StatisticsSource::endExpansion(int starTask)
{
    const Expansion expansion = expansions.take(starTask);
    // An expansion that matched nothing reports no end on its own task.
    if (expansion.matched) {
        tasks->taskProgress(starTask, fullProgress());
        tasks->taskText(starTask, expansion.canceled ? textCanceled : textDone);
    }
    if (expansion.parentStar >= 0)
        childEnded(expansion.parentStar, expansion.canceled);
}

void StatisticsSource::continueQueue()
{
    sendNextRequest();
    checkFinished();
}

void StatisticsSource::finishTask(cvdb_api_msg_cid_t cid)
{
    endCommand(cid, Outcome::Done, true);
}

void StatisticsSource::failTask(cvdb_api_msg_cid_t cid)
{
    endCommand(cid, Outcome::Failed, false);
}

void StatisticsSource::checkFinished()
{
    // Requests still to be queued by the definition would come after the end.
    if (parsing || !pendingRequests.isEmpty() || !requestQueue.isEmpty())
        return;
    // The deferred key is added once all rows are in, so rows are not checked against it one
    // insert at a time.
    if (deferredIndex)
        addDeferredKey();
    tasks->taskProgress(taskId, fullProgress());
    tasks->taskTime(taskId, int(qMin<qint64>(elapsedMs, std::numeric_limits<int>::max())));
    tasks->taskRate(taskId, ratePerSecond(bytesRead, elapsedMs));
    // Skipped comes before failed, failed before canceled, so a canceled source with a failure
    // still ends as failed.
    const QString &ending = skipped ? textSkipped
                            : failed ? textFailed
                            : canceled ? textCanceled : textDone;
    tasks->taskText(taskId, ending);
    finish();
}

// Commands already sent keep running; only queued requests are dropped, and the source finishes
// once the last pending command ends.
void StatisticsSource::cancelPending()
{
    if (isFinished())
        return;
    dropQueue();
    tasks->taskText(taskId, textCanceled);
    checkFinished();
}

void StatisticsSource::dropQueue()
{
    // Also makes admit refuse any request asked for after this point.
    canceled = true;
    // The queue is copied and emptied before any request is ended.
    const QList<RequestProperties> dropped = requestQueue;
    requestQueue.clear();
    for (const RequestProperties &request : dropped) {
        // A task with several queued requests gets the canceled text once.
        if (!canceledTasks.contains(request.taskId)) {
            canceledTasks.insert(request.taskId);
            tasks->taskText(request.taskId, textCanceled);
        }
    }
    for (const RequestProperties &request : dropped)
        requestEnded(request, true);
}

void StatisticsSource::stopWriting()
{
    // Every later reply would fail the same way: the source has failed, and says so once.
    if (writingStopped)
        return;
    writingStopped = true;
    failed = true;
    // Pending commands will end as failed, whatever their replies hold.
    for (PendingCommand &command : pendingRequests)
        command.rowsFailed = true;
    dropQueue();
}

void StatisticsSource::addDeferredKey()
{
    // Runs at most once, only for a created table and not after writing stopped.
    if (keyAdded || !table.isCreated() || writingStopped)
        return;
    keyAdded = true;
    const QString clause = tableKey();
    if (clause.isEmpty())
        return;
    // Example: on ODBC a list source runs "ALTER TABLE s1 ADD UNIQUE (name, parent, splittype,
    // depth)".
    executeQuery(QStringLiteral("ALTER TABLE %1 ADD %2").arg(sourceId, clause.mid(2)),
                 sourceMessage(failedToAlterTableText()));
    // Rows that break the key stay, but the table is not what the source promised.
    if (database->hasError())
        failed = true;
}

void StatisticsSource::onError(cvdb_api_msg_cid_t cid, const QString &message)
{
    // An error for a cid this source does not hold is ignored.
    auto it = pendingRequests.constFind(cid);
    if (it == pendingRequests.constEnd())
        return;
    const RequestProperties request = it->request;
    // The error is written before failTask removes the command's properties.
    writeCVDBError(request, cid, message, errorWriter);
    failTask(cid);
}

void StatisticsSource::writeCVDBError(const RequestProperties &request, cvdb_api_msg_cid_t cid,
                                      const QString &message, QXmlStreamWriter *writer)
{
    if (!writer)
        return;
    // Every free text goes through IPCSerializer::xmlText before it becomes an attribute.
    const auto text = [](const QString &value) { return CV::IPCSerializer::xmlText(value); };
    writer->writeStartElement(QStringLiteral("cvdberror"));
    writer->writeAttribute(QStringLiteral("id"), QString::number(request.taskId));
    writer->writeAttribute(QStringLiteral("cid"), QString::number(cid));
    writer->writeAttribute(QStringLiteral("msg"), text(message));
    writer->writeAttribute(QStringLiteral("type"), text(request.type));
    writer->writeAttribute(QStringLiteral("path"),
                           text(request.paths.join(QStringLiteral(", "))));
    writer->writeAttribute(QStringLiteral("startdate"), text(request.startDate));
    writer->writeAttribute(QStringLiteral("enddate"), text(request.endDate));
    writer->writeAttribute(QStringLiteral("splittype"),
                           text(fieldMapper->valueTypeName(request.splitType)));
    // Depth, maxresult and numvalues appear only when they differ from 1, 0 and 0.
    if (recursionDepth != 1)
        writer->writeAttribute(QStringLiteral("recursivedepth"), QString::number(recursionDepth));
    if (maxResult != 0)
        writer->writeAttribute(QStringLiteral("maxresult"), QString::number(maxResult));
    if (numValues != 0)
        writer->writeAttribute(QStringLiteral("numvalues"), QString::number(numValues));
    writer->writeEndElement();
}

void StatisticsSource::logQueryError(const QString &text, const QSqlQuery *query,
                                     const QSourceLocation &location)
{
    Q_UNUSED(location)
    if (!writing)
        return;
    QString message = tr("Error: %1").arg(text);
    if (query) {
        message += tr(" Query: %1").arg(query->lastQuery());
        // Each bound value is numbered in the order the map yields it; a batch value shows its
        // first values through valueText.
        const QMap<QString, QVariant> bound = query->boundValues();
        if (!bound.isEmpty()) {
            QStringList values;
            int position = 0;
            for (auto it = bound.cbegin(); it != bound.cend(); ++it)
                values << QStringLiteral("%1: %2").arg(position++).arg(valueText(it.value()));
            message += tr(" Values: %1").arg(values.join(QStringLiteral(", ")));
        }
    }
    tasks->error(message, -1);
}

// --- Tables --------------------------------------------------------------------------------

QStringList StatisticsSource::fixedColumns(bool forStatements) const
{
    const QString &type = sourceType;
    if (type == QLatin1String(typeGraph) || type == QLatin1String(typeSubscriberCountGraph)) {
        QStringList columns = { QStringLiteral("timestamp"), QStringLiteral("parent"),
                                QStringLiteral("name") };
        if (type == QLatin1String(typeSubscriberCountGraph))
            columns << QStringLiteral("subscriber_count");
        return columns;
    }
    if (type == QLatin1String(typeTotalsGraph)) {
        // Statements spell the offset column as the dialect does; the table's name checks use the
        // plain word.
        return { QStringLiteral("timestamp"), QStringLiteral("parent"), QStringLiteral("name"),
                 forStatements ? dialect.offsetColumn() : QStringLiteral("offset") };
    }
    // List types start with name, parent and splittype, then one of subscriber_count, duration,
    // depth, or nothing for sub-item counts.
    QStringList columns = { QStringLiteral("name"), QStringLiteral("parent"),
                            QStringLiteral("splittype") };
    if (type == QLatin1String(typeSubscriberCount)
        || type == QLatin1String(typeSubscriberCountList))
        columns << QStringLiteral("subscriber_count");
    else if (type == QLatin1String(typeDurationList))
        columns << QStringLiteral("duration");
    else if (type != QLatin1String(typeSubItemCount)
             && type != QLatin1String(typeSubItemCountList))
        columns << QStringLiteral("depth");
    return columns;
}

QString StatisticsSource::fixedDefinitions() const
{
    // Example: a list's fixed columns become "name VARCHAR(256), parent VARCHAR(256), splittype
    // VARCHAR(256), depth INTEGER".
    const QString text = QStringLiteral("VARCHAR(256)");
    const QString &type = sourceType;
    QStringList definitions;
    for (const QString &column : fixedColumns(true)) {
        QString columnType = text;
        if (column == QLatin1String("timestamp"))
            columnType = dialect.timestampType();
        else if (column == QLatin1String("depth") || column == dialect.offsetColumn())
            columnType = QStringLiteral("INTEGER");
        else if (column == QLatin1String("duration"))
            columnType = dialect.realType();
        else if (column == QLatin1String("subscriber_count"))
            columnType = type == QLatin1String(typeSubscriberCount) ? sqlType(0)
                                                                    : dialect.realType();
        definitions << column + QLatin1Char(' ') + columnType;
    }
    return definitions.join(QStringLiteral(", "));
}

// Returns false when a statement failed; the caller's reply then rolls back.
bool StatisticsSource::ensureTable(const QVector<ServerColumn> &wanted, const QString &createType,
                                   const ErrorContext &context, AbsentValue absent,
                                   const PendingCommand *command)
{
    // The names for the new columns are chosen here but recorded only after their statement
    // succeeds.
    const QVector<ServerColumn> added = table.missing(wanted);
    if (!table.isCreated()) {
        // All wanted columns are created with the caller's type; later ones are added as the
        // dialect's real type.
        QString statement = QStringLiteral("CREATE TABLE ") + sourceId + QStringLiteral(" (")
                            + fixedDefinitions() + table.definitions(added, createType);
        if (!deferredIndex)
            statement += tableKey();
        statement += QLatin1Char(')');
        executeQuery(statement, sourceMessage(failedToCreateTableText(), context));
        if (database->hasError())
            return false;
        // Marked only after CREATE TABLE succeeded, so a failed create is tried again by the next
        // reply.
        table.setCreated();
        table.commitColumns(added);
        return true;
    }
    // The rows the earlier replies of the command wrote hold what a row written with the
    // column holds for a value its record lacks, so that the table does not depend on how the
    // server cut the answer. With one request, they are all the table's rows.
    const bool fill = absent == AbsentValue::Zero;
    const bool oneRequest = this->oneRequest();
    bool ok = true;
    for (const ServerColumn &column : added) {
        // Each column is added by its own statement, so one failing column leaves the others in
        // place.
        executeQuery(table.addColumnStatement(column, dialect.realType()),
                     sourceMessage(failedToAlterTableText(), context));
        if (!database->hasError() && fill && oneRequest) {
            executeQuery(table.zeroStatement(column),
                         sourceMessage(failedToAlterTableText(), context));
        }
        if (database->hasError())
            ok = false;
        else
            table.commitColumns({ column });
    }
    // With several requests, only the command's rows: rows of another request keep NULL in a
    // column their own answer did not have. The column may have come with another request's
    // reply while this command was answered; a row another request gave a value keeps it, as
    // the value added to the command's 0.
    if (!ok || !fill || oneRequest || !command || command->writtenRows.isEmpty())
        return ok;
    QSet<QString> done;
    // Only columns the command had not had before are zeroed, once each.
    for (const ServerColumn &column : wanted) {
        if (command->columns.contains(column.key) || done.contains(column.key)
            || table.indexOf(column.key) < 0)
            continue;
        done.insert(column.key);
        if (!zeroRows(column, command->writtenRows, context))
            return false;
    }
    return true;
}

void StatisticsSource::noteWritten(const QByteArray &key, WrittenRows *written) const
{
    // A key already numbered is kept by its number; a new key is kept as bytes and numbered in
    // commandWrote.
    const int number = rowNumbers.find(key);
    if (number < 0)
        written->added.append(key);
    else
        written->numbers.append(number);
}

void StatisticsSource::commandWrote(PendingCommand *command, const WrittenRows &written,
                                    const QVector<ServerColumn> &wanted)
{
    // With one request, a new column is set in every row of the table instead.
    if (oneRequest())
        return;
    QBitArray &rows = command->writtenRows;
    // The bit array at least doubles when it grows: with 0 bits, number 5 resizes it to 6.
    const auto mark = [&rows](int number) {
        if (number >= rows.size())
            rows.resize(qMax(number + 1, 2 * rows.size()));
        rows.setBit(number);
    };
    for (int number : written.numbers)
        mark(number);
    // A key the reply held twice is numbered once.
    for (const QByteArray &key : written.added)
        mark(rowNumbers.insert(key));
    // The keys of the wanted columns mark the columns this command has had, which ensureTable
    // skips when zeroing.
    for (const ServerColumn &column : wanted)
        command->columns.insert(column.key);
}

bool StatisticsSource::zeroRows(const ServerColumn &column, const QBitArray &rows,
                                const ErrorContext &context)
{
    QHash<int, RowBatch> batches;
    int keyColumns = 0;
    for (int number = 0; number < rows.size(); ++number) {
        if (!rows.testBit(number))
            continue;
        // Each written row's key values are read back from its number in rowNumbers.
        const QVector<QVariant> key = keyValues(rowNumbers.key(number));
        keyColumns = key.size();
        QVector<QVariant> bound;
        // Rows are grouped by the pattern nullKeyPattern gives, one UPDATE per pattern, because a
        // NULL key column needs IS NULL instead of a bound value.
        batches[nullKeyPattern(key, keyColumns, &bound)].addRow(bound);
    }
    // The key columns are the first keyColumns fixed columns, spelled as statements spell them.
    const QStringList fixed = fixedColumns(true).mid(0, keyColumns);
    WriteScope scope(writing);
    const QString prefix = sourceMessage(failedToAlterTableText(), context);
    const QString name = dialect.quoted(table.columnName(table.indexOf(column.key)));
    for (auto it = batches.cbegin(); it != batches.cend(); ++it) {
        // "IS NULL" on the column leaves a value another request wrote untouched.
        const QString statement = QStringLiteral("UPDATE %1 SET %2 = 0 WHERE %2 IS NULL AND %3")
                                      .arg(sourceId, name, keyConditions(fixed, it.key()));
        // The pattern with every bit set is the group for which keyConditions binds nothing.
        if (it.key() == (1 << keyColumns) - 1) {
            // Nothing to bind: one statement.
            executeQuery(statement, prefix);
        } else {
            database->setErrorPrefix(prefix);
            debug(tr("Query: %1").arg(statement));
            it.value().execute(database, statement);
        }
        if (database->hasError())
            return false;
    }
    return true;
}

void StatisticsSource::fieldColumns(quint32 splitType, quint32 mask, bool graphFields,
                                    QVector<ServerColumn> *wanted, bool withReserved) const
{
    // The reserved graph field is skipped only among graph fields, and only without withReserved.
    const bool skipReserved = graphFields && !withReserved;
    const QList<uint> ids = fieldMapper->fieldIds(splitType);
    const int totals = fieldMapper->maxTotals(splitType);
    // Total fields sit first in the ids, graph fields after them: with 4 totals and 3 graphs,
    // graph fields are ids 4 to 6.
    const int first = graphFields ? totals : 0;
    const int end = graphFields ? totals + fieldMapper->maxGraphs(splitType) : totals;
    for (int i = first; i < end && i < ids.size(); ++i) {
        const uint id = ids.at(i);
        // A field whose id has no bit in the mask is not wanted.
        if (!(id & mask) || (skipReserved && id == reservedGraphField))
            continue;
        const QString name = graphFields ? fieldMapper->graphFieldName(splitType, id)
                                         : fieldMapper->totalFieldName(splitType, id);
        if (!name.isEmpty() && isIncluded(name))
            wanted->append(ServerColumn { QStringLiteral("f:") + name, name });
    }
}

void StatisticsSource::valueTypeColumns(quint32 mask, QVector<ServerColumn> *wanted) const
{
    for (int bit = 0; bit < 32; ++bit) {
        if (!(mask & (1u << bit)))
            continue;
        // Bit i names the value type 0x201 + i: bit 0 is 0x201, bit 3 is 0x204.
        const QString name = fieldMapper->valueTypeName(0x201 + uint(bit));
        if (!name.isEmpty() && isIncluded(name))
            wanted->append(ServerColumn { QStringLiteral("v:") + name, name });
    }
}

StatisticsSource::ColumnMap StatisticsSource::columnMap(quint32 splitType, bool graphFields,
                                                        bool withReserved) const
{
    const bool skipReserved = graphFields && !withReserved;
    ColumnMap map;
    for (int bit = 0; bit < 32; ++bit) {
        const uint id = 1u << bit;
        const QString field = graphFields ? fieldMapper->graphFieldName(splitType, id)
                                          : fieldMapper->totalFieldName(splitType, id);
        // Per bit, the table index of the field's column, or -1 when the field has no name, is the
        // reserved one left out, or has no column yet.
        map.field[bit] = field.isEmpty() || (skipReserved && id == reservedGraphField)
                             ? -1
                             : table.indexOf(QStringLiteral("f:") + field);
        const QString type = fieldMapper->valueTypeName(0x201 + uint(bit));
        map.type[bit] = type.isEmpty() ? -1 : table.indexOf(QStringLiteral("v:") + type);
    }
    return map;
}

bool StatisticsSource::insertRows(const RowBatch &rows, const ErrorContext &context,
                                  std::optional<int> rowsTask)
{
    // An empty batch writes nothing and counts as success.
    if (rows.rowCount() == 0)
        return true;
    WriteScope scope(writing);
    database->setErrorPrefix(sourceMessage(failedToInsertValuesText(), context));
    const QString statement = table.insertStatement(fixedColumns(true));
    debug(tr("Query: %1").arg(statement));
    if (!rows.execute(database, statement))
        return false;
    // Rows are counted on the task only after the whole batch ran.
    if (rowsTask)
        tasks->taskRows(*rowsTask, rows.rowCount());
    return true;
}

bool StatisticsSource::beginReply()
{
    WriteScope scope(writing);
    // A copy of the table state, so endReply can undo columns and the created flag along with the
    // rollback.
    tableBeforeReply = table;
    replyRowPeriods.clear();
    database->setErrorPrefix(sourceMessage(tr("Failed to begin a transaction")));
    if (database->transaction())
        return true;
    // A source that cannot open a transaction stops writing altogether.
    stopWriting();
    return false;
}

bool StatisticsSource::endReply(bool ok)
{
    WriteScope scope(writing);
    if (ok) {
        database->setErrorPrefix(sourceMessage(tr("Failed to commit values")));
        if (database->commit()) {
            // Only a committed reply's row periods join the stored ones that later merges check
            // against.
            for (auto it = replyRowPeriods.cbegin(); it != replyRowPeriods.cend(); ++it)
                storedRowPeriods.insert(it.key(), it.value());
            replyRowPeriods.clear();
            return true;
        }
        // A failed commit stops writing for the source before the rollback.
        stopWriting();
    }
    // Also reached with ok false, discarding everything the reply wrote.
    database->rollback();
    // The rollback also takes back the table or the columns the reply made.
    table = tableBeforeReply;
    replyRowPeriods.clear();
    return false;
}

int StatisticsSource::keyColumnCount() const
{
    // name, parent, splittype, and depth for the tables that have one.
    return sourceType == QLatin1String(typeItem) ? 4 : 3;
}

int StatisticsSource::counterColumn() const
{
    // A duration and an item's totals add up over periods; subscriber and sub-item counts
    // are numbers of things at a time, of which the latest stands.
    if (sourceType == QLatin1String(typeDurationList))
        return 3;
    if (sourceType == QLatin1String(typeItem))
        return 4;
    return std::numeric_limits<int>::max();
}

bool StatisticsSource::keyInTable() const
{
    // Only a key created with the table at the start and derived from the type can be relied on to
    // catch repeats.
    return !deferredIndex && customKey == defaultKeyText();
}

void StatisticsSource::reportRepeatedKey(const QVector<QVariant> &row, int keyColumns,
                                         const ErrorContext &context)
{
    QStringList values;
    // NULL key values are shown as the word NULL.
    for (int i = 0; i < keyColumns; ++i)
        values << (row.at(i).isNull() ? QStringLiteral("NULL") : row.at(i).toString());
    tasks->error(tr("Error: %1the reply holds the key (%2) more than once.")
                     .arg(sourceMessage(failedToInsertValuesText(), context),
                          values.join(QStringLiteral(", "))),
                 -1);
}

// A primary or unique key never counts two NULLs as equal, so rows with a NULL key value are
// compared here.
bool StatisticsSource::repeatsNullKey(const RowBatch &rows, int keyColumns,
                                      const ErrorContext &context)
{
    QSet<QByteArray> nullKeys;
    for (int index = 0; index < rows.rowCount(); ++index) {
        if (!rows.hasNull(index, keyColumns))
            continue;
        // rowValuesKey makes equal NULLs equal, so two rows with the same NULL pattern and values
        // give one key.
        const QByteArray key = rows.key(index, keyColumns);
        if (nullKeys.contains(key)) {
            reportRepeatedKey(rows.row(index), keyColumns, context);
            return true;
        }
        nullKeys.insert(key);
    }
    return false;
}

bool StatisticsSource::storeRows(const RowBatch &rows, const RequestProperties &request,
                                 const ErrorContext &context, std::optional<int> rowsTask,
                                 WrittenRows *written)
{
    // Several periods or requests may write one key; a key the table holds catches a repeat
    // inside one reply, but for a NULL in the key, which is never equal to another.
    const bool merging = !oneRequest();
    const bool checkRepeats = keyInTable();
    const int keyColumns = keyColumnCount();
    // A single request writes each key once, so its rows go in as one insert.
    if (!merging) {
        if (checkRepeats && repeatsNullKey(rows, keyColumns, context))
            return false;
        return insertRows(rows, context, rowsTask);
    }
    const int counters = counterColumn();
    const QStringList fixed = fixedColumns(true);
    QStringList columns = fixed;
    // The statement names of every column, fixed then value columns, so index i of a row names
    // column i.
    for (int i = 0; i < table.valueColumnCount(); ++i)
        columns << dialect.quoted(table.columnName(i));

    RowBatch inserts;
    // The updates of stored rows, by statement: "= ?" never matches a NULL, and each row
    // sets the columns it has values for.
    QHash<QString, RowBatch> updates;
    QStringList updateOrder;
    QSet<QByteArray> replyKeys;
    for (int index = 0; index < rows.rowCount(); ++index) {
        const QVector<QVariant> row = rows.row(index);
        const QByteArray key = rows.key(index, keyColumns);
        // Stored means written by an earlier committed reply; a key first inserted earlier in this
        // reply is not stored.
        const bool stored = storedRowPeriods.contains(key);
        // A repeat of a stored key or a key with a NULL is refused here; any other repeat is
        // inserted twice and left for the table's key to refuse.
        if (replyKeys.contains(key) && checkRepeats
            && (stored || rows.hasNull(index, keyColumns))) {
            reportRepeatedKey(row, keyColumns, context);
            return false;
        }
        replyKeys.insert(key);
        // A new key is inserted and remembers this request's period.
        if (!stored) {
            inserts.addRow(row);
            replyRowPeriods.insert(key, request.period);
            if (written)
                noteWritten(key, written);
            continue;
        }
        // The period this reply already set wins over the stored one, so rows of one reply merge
        // in order.
        const int storedPeriod = replyRowPeriods.value(key, storedRowPeriods.value(key));
        // Equal periods count as latest, so a later request of the same period overwrites the
        // non-summed values.
        const bool latest = request.period >= storedPeriod;
        if (latest && written)
            noteWritten(key, written);
        QStringList assignments;
        QVector<QVariant> bound;
        for (int column = keyColumns; column < row.size(); ++column) {
            const QVariant &value = row.at(column);
            // Summed columns add up whatever the period; example: a stored duration 10 and a
            // reply's 5 for an older period give 15, while name-keyed values keep the latest.
            if (column >= counters) {
                if (value.isNull())
                    continue;
                assignments << columns.at(column) + QStringLiteral(" = COALESCE(")
                                   + columns.at(column) + QStringLiteral(", 0) + ?");
                bound << value;
            } else if (latest) {
                assignments << columns.at(column) + QStringLiteral(" = ?");
                bound << value;
            }
        }
        // The key now belongs to this request's period for later rows and replies.
        if (latest)
            replyRowPeriods.insert(key, request.period);
        // A row from an older period with no summed values changes nothing.
        if (assignments.isEmpty())
            continue;
        // Key conditions bind after the assignments, matching the order of the ? in SET then
        // WHERE.
        QStringList conditions;
        for (int i = 0; i < keyColumns; ++i) {
            if (row.at(i).isNull()) {
                conditions << fixed.at(i) + QStringLiteral(" IS NULL");
            } else {
                conditions << fixed.at(i) + QStringLiteral(" = ?");
                bound << row.at(i);
            }
        }
        const QString statement = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                      .arg(sourceId, assignments.join(QStringLiteral(", ")),
                                           conditions.join(QStringLiteral(" AND ")));
        // Rows with the same statement text share one batch; updateOrder keeps the order in which
        // statements first came.
        if (!updates.contains(statement))
            updateOrder << statement;
        updates[statement].addRow(bound);
    }
    // Inserts run before updates.
    if (!insertRows(inserts, context))
        return false;
    WriteScope scope(writing);
    database->setErrorPrefix(sourceMessage(failedToInsertValuesText(), context));
    for (const QString &statement : qAsConst(updateOrder)) {
        debug(tr("Query: %1").arg(statement));
        if (!updates.constFind(statement)->execute(database, statement))
            return false;
    }
    // Every row of the reply counts, inserted or merged.
    if (rowsTask && rows.rowCount() > 0)
        tasks->taskRows(*rowsTask, rows.rowCount());
    return true;
}

} // namespace CVDataFetcher
