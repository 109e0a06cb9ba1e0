// The statistics requests of a data source: one queue operation per request kind, which
// makes the subtask and one request per period, and one send operation per kind, which builds
// the command and registers its reply handler.
#include "statisticssource.h"

#include "commandchannel.h"
#include "fieldmapper.h"
#include "tasktracker.h"

#include "cvdb_api_statreader.h"

#include "cv_list.h"
#include "cv_malloc.h"
#include "cv_string.h"

#include <QRegularExpression>

namespace CVDataFetcher {

namespace {

// The texts of a request as the builders take them; a null text goes as the empty string.
struct RequestTexts
{
    // Each text is held as a member, so the pointers that a send operation passes to a builder
    // stay valid until this object goes out of scope, which is after the command has been built.
    explicit RequestTexts(const RequestProperties &request)
        : start(request.startDate.toUtf8()),
          end(request.endDate.toUtf8()),
          path(request.firstPath().toUtf8())
    {
    }

    // The UTF-8 of startDate, endDate and only the first path; a request with several paths gives
    // the builders its first one here.
    QByteArray start;
    QByteArray end;
    QByteArray path;
};

} // namespace

// --- Queue operations ----------------------------------------------------------------------

void StatisticsSource::queuePeriods(const QString &type, const QString &path,
                                    const QString &parent, const QString &name,
                                    quint32 splitType, int subtask, bool graphDates)
{
    // The totalsgraph source type changes the date format for every kind of request, not only for
    // totals requests.
    QString format = dateFormat(intervalKind, sourceType == QLatin1String("totalsgraph"));
    bool endAtMidnight = false;
    // A day of five-minute values: 289 of them, from midnight to the next midnight.
    if (graphDates && intervalKind == IntervalDay && (numValues == 288 || numValues == 289)) {
        // numValues is a member, so raising 288 to 289 here also changes what sendGraphRequest and
        // sendSubscriberCountGraphRequest later pass as their value count.
        numValues = 289;
        format = QStringLiteral("yyyy-MM-dd hh:mm");
        endAtMidnight = true;
    }
    // One request per period, all under the same subtask; request.period holds the index of the
    // period in periods.
    for (int index = 0; index < periods.size(); ++index) {
        const Period &period = periods.at(index);
        RequestProperties request;
        request.paths = QStringList { path };
        request.parent = parent;
        request.name = name;
        request.period = index;
        // With endAtMidnight, a period ending at 23:55 on some day ends at 00:00 of the next day
        // instead, so the last of the 289 values falls on that midnight.
        const QDateTime end = endAtMidnight ? period.second.date().addDays(1).startOfDay()
                                            : period.second;
        request.startDate = period.first.toString(format);
        request.endDate = end.toString(format);
        request.taskId = subtask;
        request.type = type;
        request.splitType = splitType;
        admit(request);
    }
}

// Creates the table with no server columns, only if it does not exist yet; the error context is
// empty, so no path goes with any error.
void StatisticsSource::createFixedTable()
{
    if (!table.isCreated())
        ensureTable({}, dialect.realType(), ErrorContext());
}

// The split type comes from the object type of the path, and there is no name; a list request
// never takes graph dates.
void StatisticsSource::queueListRequest(const QString &path, const QString &parent,
                                        int parentTaskId)
{
    tasks->verbose(tr("Fetch list data for %1 from %2").arg(sourceId, path), -1);
    const int subtask = tasks->createTask(tr("Fetch list data from %1").arg(path), parentTaskId);
    queuePeriods(QStringLiteral("list"), path, parent, QString(), pathObjectType(path), subtask,
                 false);
}

// Unlike the other kinds, the split type is 0 here rather than the object type of the path.
void StatisticsSource::queueSubscriberCountRequest(const QString &path, const QString &parent,
                                                   int parentTaskId)
{
    tasks->verbose(tr("Fetch subscriber count data for %1 from %2").arg(sourceId, path), -1);
    const int subtask =
        tasks->createTask(tr("Fetch subscriber count data from %1").arg(path), parentTaskId);
    queuePeriods(QStringLiteral("subscribercount"), path, parent, QString(), 0, subtask, false);
}

// The fixed table exists before the subtask is created and before any period is queued.
void StatisticsSource::queueSubscriberCountListRequest(const QString &path,
                                                       const QString &parent, int parentTaskId)
{
    tasks->verbose(tr("Fetch subscriber count list data for %1 from %2").arg(sourceId, path),
                   -1);
    createFixedTable();
    const int subtask =
        tasks->createTask(tr("Fetch subscriber count data from %1").arg(path), parentTaskId);
    queuePeriods(QStringLiteral("subscribercountlist"), path, parent, QString(),
                 pathObjectType(path), subtask, false);
}

// Graph dates are on, so a day interval of 288 or 289 values is queued as 289 values that run to
// midnight.
void StatisticsSource::queueSubscriberCountGraphRequest(const QString &path,
                                                        const QString &parent,
                                                        const QString &name, int parentTaskId)
{
    tasks->verbose(tr("Fetch subscriber count graph data for %1 from %2").arg(sourceId, path),
                   -1);
    const int subtask = tasks->createTask(
        tr("Fetch subscriber count graph data for from %1").arg(path), parentTaskId);
    createFixedTable();
    queuePeriods(QStringLiteral("subscribercountgraph"), path, parent, name,
                 pathObjectType(path), subtask, true);
}

// Unlike the other queue operations, this one writes no verbose message.
void StatisticsSource::queueGraphRequest(const QString &path, const QString &parent,
                                         const QString &name, int parentTaskId)
{
    const int subtask = tasks->createTask(tr("Fetch graph data for from %1").arg(path),
                                          parentTaskId);
    queuePeriods(QStringLiteral("graph"), path, parent, name, pathObjectType(path), subtask,
                 true);
}

// The request name is the object name taken from the path itself, not one passed in by the caller.
void StatisticsSource::queueItemRequest(const QString &path, const QString &parent,
                                        int parentTaskId)
{
    tasks->verbose(tr("Fetch item data for %1 from %2").arg(sourceId, path), -1);
    const int subtask = tasks->createTask(tr("Fetch item data from %1").arg(path), parentTaskId);
    queuePeriods(QStringLiteral("item"), path, parent, objectName(path), pathObjectType(path),
                 subtask, false);
}

void StatisticsSource::queueRecursiveListRequest(const QString &path, const QString &parent,
                                                 int parentTaskId)
{
    tasks->verbose(tr("Fetch list data recursively for %1 from %2").arg(sourceId, path), -1);
    const int subtask =
        tasks->createTask(tr("Fetch list data recursively from %1").arg(path), parentTaskId);
    queuePeriods(QStringLiteral("recursivelist"), path, parent, QString(), pathObjectType(path),
                 subtask, false);
}

// Unlike createFixedTable, this passes the path in the error context, so an error while creating
// the table can name it.
void StatisticsSource::queueDurationListRequest(const QString &path, const QString &parent,
                                                int parentTaskId)
{
    tasks->verbose(tr("Fetch duration list data for %1 from %2").arg(sourceId, path), -1);
    if (!table.isCreated()) {
        ErrorContext context;
        context.path = path;
        ensureTable({}, dialect.realType(), context);
    }
    const int subtask =
        tasks->createTask(tr("Fetch duration data from %1").arg(path), parentTaskId);
    queuePeriods(QStringLiteral("durationlist"), path, parent, QString(), pathObjectType(path),
                 subtask, false);
}

// Each period becomes a subitemcountlist request under one subtask, with the split type taken from
// the path.
void StatisticsSource::queueSubItemCountListRequest(const QString &path, const QString &parent,
                                                    int parentTaskId)
{
    tasks->verbose(tr("Fetch subitem count list data for %1 from %2").arg(sourceId, path), -1);
    const int subtask =
        tasks->createTask(tr("Fetch subitem count data from %1").arg(path), parentTaskId);
    queuePeriods(QStringLiteral("subitemcountlist"), path, parent, QString(),
                 pathObjectType(path), subtask, false);
}

void StatisticsSource::queueSubItemCountRequest(const QString &path, const QString &parent,
                                                int parentTaskId)
{
    tasks->verbose(tr("Fetch subitem count data for %1 from %2").arg(sourceId, path), -1);
    const int subtask =
        tasks->createTask(tr("Fetch subitem count data from %1").arg(path), parentTaskId);
    queuePeriods(QStringLiteral("subitemcount"), path, parent, QString(), pathObjectType(path),
                 subtask, false);
}

// Example: for "/Sales/Web?Host/" the search starts two from the end, skipping the trailing slash,
// and finds the slash at 6. The list path is "/Sales/", the element "Web?Host" gives the name
// "Web", and the split type comes from "Host". For "/Web/" the slash is at 0, so the list path
// stays "/" with no name and split type 0.
void StatisticsSource::queueTotalsGraphRequest(const QString &path, int parentTaskId)
{
    tasks->verbose(tr("Fetch list data for %1 from %2").arg(sourceId, path), -1);
    // The totals of /Sales/Web?Host/ are those of the node Web in the list of /Sales/.
    QString listed = QStringLiteral("/");
    QString name;
    quint32 splitType = 0;
    const int slash = path.size() >= 2 ? path.lastIndexOf(QLatin1Char('/'), path.size() - 2)
                                       : -1;
    if (slash >= 1) {
        listed = path.left(slash) + QLatin1Char('/');
        QString element = path.mid(slash + 1);
        element.remove(QLatin1Char('/'));
        const int mark = element.indexOf(QLatin1Char('?'));
        // A '?' at position 0 is not taken as a type mark, so the whole element, '?' included,
        // becomes the name.
        if (mark >= 1) {
            name = element.left(mark);
            splitType = fieldMapper->valueTypeId(element.mid(mark + 1));
        } else {
            name = element;
        }
    }
    const QString format = dateFormat(intervalKind, true);
    // Each day gets its own subtask and request, and request.period is not set. Example: for a
    // period from 08:00 on one day to 08:00 three days later, there are three requests, each from
    // 00:00 to 08:00 of its day.
    for (const Period &period : qAsConst(periods)) {
        // Day by day: wall-clock dates, so that a change of daylight saving time skips none.
        const QTime time = period.first.time();
        for (QDateTime day = period.first; day < period.second;
             day = localDateTime(day.date().addDays(1), time)) {
            const int subtask =
                tasks->createTask(tr("Fetch list data from %1").arg(path), parentTaskId);
            RequestProperties request;
            request.paths = QStringList { listed };
            request.name = name;
            // The request runs from the start of the day to the time of day of period.first, both
            // in the totals date format.
            request.startDate = day.date().startOfDay().toString(format);
            request.endDate = day.toString(format);
            request.taskId = subtask;
            request.type = QStringLiteral("totalsgraph");
            request.splitType = splitType;
            admit(request);
        }
    }
}

// The whole path list goes in each request; the AND or OR choice travels in splitType as 1 or 0,
// and data travels in mergeData.
void StatisticsSource::queueMergedListRequest(const QStringList &paths, bool andOperand,
                                              quint8 data, int parentTaskId)
{
    const QString joined = paths.join(QStringLiteral(", "));
    // The verbose message is tied to parentTaskId, where the other queue operations pass -1.
    tasks->verbose(tr("Fetch merged list data from: %1").arg(joined), parentTaskId);
    const int subtask =
        tasks->createTask(tr("Fetch merged list data from %1").arg(joined), parentTaskId);
    const QString format = dateFormat(intervalKind, false);
    for (int index = 0; index < periods.size(); ++index) {
        const Period &period = periods.at(index);
        RequestProperties request;
        request.paths = paths;
        request.period = index;
        request.startDate = period.first.toString(format);
        request.endDate = period.second.toString(format);
        request.taskId = subtask;
        request.type = QStringLiteral("mergedlist");
        request.splitType = andOperand ? 1 : 0;
        request.mergeData = data;
        admit(request);
    }
}

void StatisticsSource::queueStarListRequest(const QString &path, int wildcardPosition,
                                            int parentTaskId)
{
    const QString text = tr("Fetch list data for %1 from %2 to replace *").arg(sourceId, path);
    tasks->verbose(text, -1);
    // The task is created before the check below, so it exists even when no request is queued.
    const int subtask = tasks->createTask(text, parentTaskId);
    if (periods.isEmpty())
        return;
    // The children are listed once, for the first period; their requests cover every period.
    const QString format = dateFormat(intervalKind, sourceType == QLatin1String("totalsgraph"));
    // The request sets no split type or name; it holds the wildcard position in place of these.
    RequestProperties request;
    request.paths = QStringList { path };
    request.wildcardPosition = wildcardPosition;
    request.startDate = periods.first().first.toString(format);
    request.endDate = periods.first().second.toString(format);
    request.taskId = subtask;
    request.type = QStringLiteral("starlist");
    admit(request);
}

// --- Send operations -----------------------------------------------------------------------

cvdb_api_msg_cid_t StatisticsSource::sendListCommand(const RequestProperties &request,
                                                     const cvdb_api_statreader_threshold_t *block)
{
    // When maxResult is nonzero, the result is limited to that many entries, sorted by
    // sortAscending; otherwise the plain list command is used. The threshold block belongs to the
    // caller and may be null.
    const RequestTexts texts(request);
    if (maxResult != 0) {
        return cvdb_api_statreader_list_max(channel->handle(), channel->sessionId(),
                                            texts.start.constData(), texts.end.constData(),
                                            texts.path.constData(), request.splitType,
                                            maxResult, sortAscending, 0, block);
    }
    return cvdb_api_statreader_list(channel->handle(), channel->sessionId(),
                                    texts.start.constData(), texts.end.constData(),
                                    texts.path.constData(), request.splitType, 0, block);
}

// The shared send path for builders that take only the session, the two dates, the path and the
// split type; the command id goes to registerSent with the given reply slot and status text.
bool StatisticsSource::sendPeriodRequest(PeriodRequestBuilder build,
                                         const RequestProperties &request,
                                         const char *handlerSlot, const QString &statusText)
{
    const RequestTexts texts(request);
    const cvdb_api_msg_cid_t cid =
        build(channel->handle(), channel->sessionId(), texts.start.constData(),
              texts.end.constData(), texts.path.constData(), request.splitType);
    return registerSent(cid, request, handlerSlot, statusText);
}

bool StatisticsSource::sendListRequest(const RequestProperties &request)
{
    // Thresholds come from the request's split type and are freed as soon as the command has been
    // built, before registerSent runs.
    cvdb_api_statreader_threshold_t *block = getThresholds(request.splitType);
    const cvdb_api_msg_cid_t cid = sendListCommand(request, block);
    freeThresholds(block);
    return registerSent(cid, request, SLOT(handleStatList(cvdb_api_msg_t*,CVMessage&)),
                        tr("Getting list data"));
}

bool StatisticsSource::sendTotalsGraphRequest(const RequestProperties &request)
{
    // Totals requests use the same list command without a threshold block, and their replies go to
    // handleTotalGraph rather than handleStatList.
    return registerSent(sendListCommand(request, nullptr), request,
                        SLOT(handleTotalGraph(cvdb_api_msg_t*,CVMessage&)),
                        tr("Getting list data"));
}

bool StatisticsSource::sendGraphRequest(const RequestProperties &request)
{
    const RequestTexts texts(request);
    // numValues may have been raised to 289 by queuePeriods for day graphs; withUsage is passed as
    // 1 or 0.
    const cvdb_api_msg_cid_t cid = cvdb_api_statreader_graph(
        channel->handle(), channel->sessionId(), texts.start.constData(), texts.end.constData(),
        texts.path.constData(), request.splitType, numValues, graphMode, 0, withUsage ? 1 : 0,
        0);
    return registerSent(cid, request, SLOT(handleStatGraph(cvdb_api_msg_t*,CVMessage&)),
                        tr("Getting graph data"));
}

bool StatisticsSource::sendSubscriberCountRequest(const RequestProperties &request)
{
    return sendPeriodRequest(cvdb_api_statreader_subscriber_count, request,
                             SLOT(handleStatSubscriberCount(cvdb_api_msg_t*,CVMessage&)),
                             tr("Getting subscriber count data"));
}

bool StatisticsSource::sendSubscriberCountListRequest(const RequestProperties &request)
{
    return sendPeriodRequest(cvdb_api_statreader_subscriber_count_list, request,
                             SLOT(handleStatSubscriberCountList(cvdb_api_msg_t*,CVMessage&)),
                             tr("Getting subscriber count data"));
}

bool StatisticsSource::sendSubscriberCountGraphRequest(const RequestProperties &request)
{
    const RequestTexts texts(request);
    // The value count is the same numValues that queuePeriods may have raised to 289.
    const cvdb_api_msg_cid_t cid = cvdb_api_statreader_subscriber_count_graph(
        channel->handle(), channel->sessionId(), texts.start.constData(), texts.end.constData(),
        texts.path.constData(), request.splitType, numValues);
    return registerSent(cid, request,
                        SLOT(handleStatSubscriberCountGraph(cvdb_api_msg_t*,CVMessage&)),
                        tr("Getting subscriber count graph data"));
}

bool StatisticsSource::sendItemRequest(const RequestProperties &request)
{
    const RequestTexts texts(request);
    // The item request goes as a transfer command, with the request name taking no part in it.
    const cvdb_api_msg_cid_t cid = cvdb_api_statreader_transfer_get(
        channel->handle(), channel->sessionId(), texts.start.constData(), texts.end.constData(),
        texts.path.constData(), request.splitType, 0);
    return registerSent(cid, request, SLOT(handleTransfer(cvdb_api_msg_t*,CVMessage&)),
                        tr("Getting item data"));
}

bool StatisticsSource::sendRecursiveListRequest(const RequestProperties &request)
{
    const RequestTexts texts(request);
    // The depth of the recursion comes from the member recursionDepth, the same for every request.
    const cvdb_api_msg_cid_t cid = cvdb_api_statreader_recursive_list_2(
        channel->handle(), channel->sessionId(), texts.start.constData(), texts.end.constData(),
        texts.path.constData(), request.splitType, recursionDepth, 0);
    return registerSent(cid, request,
                        SLOT(handleStatRecursiveList(cvdb_api_msg_t*,CVMessage&)),
                        tr("Getting list data recursively"));
}

bool StatisticsSource::sendMergedListRequest(const RequestProperties &request)
{
    // Each path goes in front of those before it: the command lists them last first.
    cv_list_t *paths = nullptr;
    bool complete = true;
    // Example: paths A, B, C become the list C, B, A. An empty path list leaves the list null.
    for (const QString &path : request.paths) {
        char *copy = cv_strdup("sendMergedListRequest", path.toUtf8().constData());
        // A failed copy or prepend stops the loop; complete then turns false, so no command is
        // built and registerSent gets a command id of 0.
        cv_list_t *longer = copy ? cv_list_prepend(CV_LIST_ID_GENERIC, paths, copy) : nullptr;
        if (!longer) {
            cv_free(copy);
            complete = false;
            break;
        }
        paths = longer;
    }
    // Only the two dates of texts are used; the paths go in the list.
    const RequestTexts texts(request);
    const cvdb_api_msg_cid_t cid =
        complete ? cvdb_api_statreader_merged_list(channel->handle(), channel->sessionId(),
                                                   texts.start.constData(), texts.end.constData(),
                                                   request.splitType, request.mergeData, paths)
                 : 0;
    // The list, complete or partial, is freed right after the build, whether or not the command
    // was built.
    cv_list_free_full(paths);
    return registerSent(cid, request, SLOT(handleStatList(cvdb_api_msg_t*,CVMessage&)),
                        tr("Getting merged list data"));
}

bool StatisticsSource::sendStarListRequest(const RequestProperties &request)
{
    // wildcard matches a slash followed by one path element, without '?' or '/', that holds a '*';
    // suffix matches a '?' and what follows it up to the next slash.
    static const QRegularExpression wildcard(QStringLiteral("\\/[^\\?\\/]*\\*[^\\?\\/]*"));
    static const QRegularExpression suffix(QStringLiteral("\\?[^\\/]*"));
    const QString path = request.firstPath();
    const QRegularExpressionMatch element = wildcard.match(path);
    // A path with no wildcard element is handed on with command id 0, no reply slot and no status
    // text.
    if (!element.hasMatch())
        return registerSent(0, request, nullptr, QString());
    // Example: for "/Sales/W*b?Host/" the match "/W*b" starts at 6, the pattern is "W*b", the
    // parent path is "/Sales/", and the type name is "Host".
    const int position = element.capturedStart();
    const QString pattern = element.captured().mid(1);
    const QString parentPath = path.left(position + 1);
    // The search starts after the wildcard's slash, so it takes the first '?' after it, even one
    // in a later element.
    const QRegularExpressionMatch typeMatch = suffix.match(path, position + 1);
    const QString typeName = typeMatch.hasMatch() ? typeMatch.captured().mid(1) : QString();
    const quint32 parentType = pathObjectType(parentPath);

    QString parentName;
    // Example: for "/Sales/" the slash found is at 0, so "Sales/" is chopped to "Sales". For the
    // root "/" the search is skipped and the parent name stays empty.
    const int slash = parentPath.size() >= 2
                          ? parentPath.lastIndexOf(QLatin1Char('/'), parentPath.size() - 2)
                          : -1;
    if (slash >= 0) {
        parentName = parentPath.mid(slash + 1);
        const int mark = parentName.indexOf(QLatin1Char('?'));
        if (mark >= 0)
            parentName.truncate(mark);
        if (parentName.endsWith(QLatin1Char('/')))
            parentName.chop(1);
    }
    const quint32 typeId = fieldMapper->valueTypeId(typeName);
    // An unknown type is reported but does not stop the request; it then goes with type id 0.
    if (typeId == 0 && typeName != QLatin1String("Statistics Object")
        && parentPath != QLatin1String("/")) {
        tasks->error(tr("Path in %1 contains an incorrect distribution type: %2")
                         .arg(sourceId, typeName),
                     -1);
    }

    // The command lists the parent path with the parent's object type as its split type, while
    // registerSent still gets the original request.
    RequestProperties parentRequest = request;
    parentRequest.paths = QStringList { parentPath };
    const RequestTexts texts(parentRequest);
    cvdb_api_statreader_threshold_t *block = getThresholds(parentType);
    const cvdb_api_msg_cid_t cid =
        cvdb_api_statreader_list(channel->handle(), channel->sessionId(),
                                 texts.start.constData(), texts.end.constData(),
                                 texts.path.constData(), parentType, 0, block);
    freeThresholds(block);
    if (!registerSent(cid, request, SLOT(handleStatListStar(cvdb_api_msg_t*,CVMessage&)),
                      tr("Getting list data")))
        return false;
    // The parent name, type id and pattern are set on the pending command for this cid only after
    // registerSent has accepted it.
    PendingCommand *command = pendingCommand(cid);
    command->starParent = parentName;
    command->starType = typeId;
    command->starPattern = pattern;
    return true;
}

bool StatisticsSource::sendDurationListRequest(const RequestProperties &request)
{
    const RequestTexts texts(request);
    // The block is freed right after the command is built, as in sendListRequest.
    cvdb_api_statreader_threshold_t *block = getThresholds(request.splitType);
    const cvdb_api_msg_cid_t cid = cvdb_api_statreader_list_duration(
        channel->handle(), channel->sessionId(), texts.start.constData(), texts.end.constData(),
        texts.path.constData(), request.splitType, block);
    freeThresholds(block);
    return registerSent(cid, request, SLOT(handleStatDurationList(cvdb_api_msg_t*,CVMessage&)),
                        tr("Getting duration data"));
}

bool StatisticsSource::sendSubItemCountListRequest(const RequestProperties &request)
{
    // The subitem count list goes through the shared period builder path with its own reply slot.
    return sendPeriodRequest(cvdb_api_statreader_subitem_count_list, request,
                             SLOT(handleStatSubItemCountList(cvdb_api_msg_t*,CVMessage&)),
                             tr("Getting subitem count data"));
}

bool StatisticsSource::sendSubItemCountRequest(const RequestProperties &request)
{
    // Same as sendSubItemCountListRequest, but with the single-count builder and handler.
    return sendPeriodRequest(cvdb_api_statreader_subitem_count, request,
                             SLOT(handleStatSubItemCount(cvdb_api_msg_t*,CVMessage&)),
                             tr("Getting subitem count data"));
}

} // namespace CVDataFetcher
