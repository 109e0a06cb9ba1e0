// What a source definition says, read into request settings: intervals and periods, paths
// and wildcard elements, thresholds, distributions, included fields and the sort field.
#include "statisticssource.h"

#include "fieldmapper.h"
#include "tasktracker.h"

#include "cvdb_api_statreader.h"

#include "cv_malloc.h"

#include <QDomElement>
#include <QRegularExpression>
#include <QtAlgorithms>

#include <string.h>

namespace CVDataFetcher {

namespace {

const QRegularExpression &wildcardElement()
{
    static const QRegularExpression expression(
        QStringLiteral("\\/([^/?]{0,127}\\*[^/?]{0,127})\\?(\\w+)"));
    return expression;
}

const QRegularExpression &typeSuffix()
{
    static const QRegularExpression expression(QStringLiteral("\\?[^\\/]*"));
    return expression;
}

// The periods the day loop of a custom interval gives: one for each day from the start's to
// the last one that begins before the end, among the weekdays of days (0: every day).
qint64 periodCount(const QDateTime &start, const QDateTime &end, quint32 days)
{
    if (!start.isValid() || !end.isValid() || !(start < end))
        return 0;
    const qint64 span = start.date().daysTo(end.date());
    const qint64 n = span < 1 ? 1 : span + (end > end.date().startOfDay() ? 1 : 0);
    if (days == 0)
        return n;
    qint64 count = (n / 7) * qPopulationCount(days & 0x7f);
    const QDate rest = start.date().addDays(n - n % 7);
    for (int i = 0; i < n % 7; ++i) {
        if (days & (1u << (rest.addDays(i).dayOfWeek() - 1)))
            ++count;
    }
    return count;
}

quint32 weekdayBit(const QString &word)
{
    static const char *const names[7][2] = {
        { "mon", "monday" },   { "tue", "tuesday" }, { "wed", "wednesday" },
        { "thu", "thursday" }, { "fri", "friday" },  { "sat", "saturday" },
        { "sun", "sunday" },
    };
    for (int day = 0; day < 7; ++day) {
        if (word == QLatin1String(names[day][0]) || word == QLatin1String(names[day][1]))
            return 1u << day;
    }
    return 0;
}

int kindOfWord(const QString &word)
{
    static const char *const words[] = { "day", "week", "month", "quarter", "half-year",
                                         "year", "custom" };
    for (int kind = 0; kind < 7; ++kind) {
        if (word == QLatin1String(words[kind]))
            return kind;
    }
    return StatisticsSource::IntervalDay;
}

// The last whole period of the kind before the one now is in.
StatisticsSource::Period lastPeriod(int kind, const QDateTime &now)
{
    const QDate today = now.date();
    QDate start;
    switch (kind) {
    case StatisticsSource::IntervalWeek:
        start = today.addDays(1 - today.dayOfWeek()).addDays(-7);
        break;
    case StatisticsSource::IntervalMonth:
        start = QDate(today.year(), today.month(), 1).addMonths(-1);
        break;
    case StatisticsSource::IntervalQuarter:
        start = QDate(today.year(), (today.month() - 1) / 3 * 3 + 1, 1).addMonths(-3);
        break;
    case StatisticsSource::IntervalHalfYear:
        start = QDate(today.year(), (today.month() - 1) / 6 * 6 + 1, 1).addMonths(-6);
        break;
    case StatisticsSource::IntervalYear:
        start = today.addDays(1 - today.dayOfYear()).addYears(-1);
        break;
    case StatisticsSource::IntervalCustom:
        return StatisticsSource::Period(now, now);
    default:
        start = today.addDays(-1);
        break;
    }
    return StatisticsSource::Period(
        start.startOfDay(),
        StatisticsSource::localDateTime(StatisticsSource::periodEnd(start, kind, 0),
                                        QTime(23, 59, 59)));
}

} // namespace

// --- Intervals and periods -----------------------------------------------------------------

QDateTime StatisticsSource::localDateTime(const QDate &date, const QTime &time)
{
    const QDateTime at(date, time);
    if (at.isValid() || !date.isValid() || !time.isValid())
        return at;
    // The time falls into a gap of the local clock (summer time starting). Some zones skip
    // their midnight: such a day starts at its first instant.
    if (time == QTime(0, 0))
        return date.startOfDay();
    const QDateTime dayBefore(date.addDays(-1), time);
    if (!dayBefore.isValid())
        return at;
    // As far past the gap's start as the time is: the clock before the gap, run on.
    return QDateTime::fromMSecsSinceEpoch(QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch()
                                          - qint64(dayBefore.offsetFromUtc()) * 1000);
}

QDateTime StatisticsSource::readDateTime(const QString &text, const QString &format)
{
    const QDateTime read = QDateTime::fromString(text, format);
    if (read.isValid())
        return read;
    // The text may be right and only the local time missing: read the date and the time on
    // their own.
    const int blank = format.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return localDateTime(QDate::fromString(text, format), QTime(0, 0));
    const int textBlank = text.indexOf(QLatin1Char(' '));
    if (textBlank < 0)
        return read;
    return localDateTime(QDate::fromString(text.left(textBlank), format.left(blank)),
                         QTime::fromString(text.mid(textBlank + 1), format.mid(blank + 1)));
}

QString StatisticsSource::dateFormat(int kind, bool totalsGraph)
{
    return kind == IntervalCustom && !totalsGraph ? QStringLiteral("yyyy-MM-dd hh:mm")
                                                  : QStringLiteral("yyyy-MM-dd");
}

QDate StatisticsSource::periodEnd(const QDate &start, int kind, int days)
{
    switch (kind) {
    case IntervalDay:
        return start;
    case IntervalWeek:
        return start.addDays(6);
    case IntervalMonth:
        return start.addMonths(1).addDays(-1);
    case IntervalQuarter:
        return start.addMonths(3).addDays(-1);
    case IntervalHalfYear:
        return start.addMonths(6).addDays(-1);
    case IntervalYear:
        return start.addYears(1).addDays(-1);
    case IntervalCustom:
        return start.addDays(days);
    default:
        return QDate();
    }
}

void StatisticsSource::parseTimeRange(const QString &text, QTime &from, QTime &to)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 2)
        return;
    from = QTime::fromString(parts.at(0).simplified(), QStringLiteral("hh:mm"));
    to = QTime::fromString(parts.at(1).simplified(), QStringLiteral("hh:mm"));
}

int StatisticsSource::parseInterval(const QString &text, bool totalsGraph, const QDateTime &now,
                                    QList<Period> *periods, qint64 *refused)
{
    if (text.isEmpty())
        return IntervalDay;
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 2)
        return IntervalDay;
    int kind = kindOfWord(parts.at(0).toLower());
    const QString second = parts.at(1).simplified().toLower();
    if (second == QLatin1String("last")) {
        periods->append(lastPeriod(kind, now));
        return kind;
    }

    const QString format = dateFormat(kind, totalsGraph);
    const QDateTime start = readDateTime(second, format);
    if (kind != IntervalCustom || parts.size() <= 2) {
        periods->append(
            Period(start, localDateTime(periodEnd(start.date(), kind, 0), now.time())));
        return kind;
    }

    QDateTime end;
    const QString third = parts.at(2);
    if (!third.contains(QLatin1Char('-'))) {
        const QStringList pieces = third.split(QLatin1Char(' '));
        if (pieces.size() != 2) {
            // A bare day count is no custom end: the period becomes the start's day.
            periods->append(Period(start, localDateTime(start.date(), now.time())));
            return IntervalDay;
        }
        end = localDateTime(start.date().addDays(pieces.at(0).toInt()),
                            QTime::fromString(pieces.at(1), Qt::TextDate));
    } else {
        end = readDateTime(third.simplified(), format);
    }

    if (parts.size() <= 3 || start.date().daysTo(end.date()) == 0) {
        periods->append(Period(start, end));
        return kind;
    }
    QTime from;
    QTime to;
    quint32 days = 0;
    const QString filter = parts.at(3).toLower();
    if (!filter.contains(QRegularExpression(QStringLiteral("[0-9]")))) {
        for (const QString &word : filter.split(QLatin1Char(' ')))
            days |= weekdayBit(word);
        if (parts.size() > 4)
            parseTimeRange(parts.at(4), from, to);
    } else {
        parseTimeRange(parts.at(3), from, to);
    }
    if (days == 0 && !(from.isValid() && to.isValid())) {
        periods->append(Period(start, end));
        return kind;
    }

    // Counted first: a span of millennia would give millions of periods.
    const qint64 count = periodCount(start, end, days);
    if (count > maxPeriods) {
        if (refused)
            *refused = count;
        return kind;
    }
    for (QDateTime day = start; day < end; day = day.date().addDays(1).startOfDay()) {
        if (days != 0 && !(days & (1u << (day.date().dayOfWeek() - 1))))
            continue;
        QDateTime first = day;
        if (from.isValid() && day.time() < from)
            first = localDateTime(day.date(), from);
        periods->append(Period(first, localDateTime(day.date(), to.isValid()
                                                                    ? to
                                                                    : QTime(23, 59, 59))));
    }
    return kind;
}

// --- Paths ---------------------------------------------------------------------------------

QStringList StatisticsSource::splitPaths(const QString &text)
{
    static const QRegularExpression separator(QStringLiteral("[^\\\\];"));
    QStringList pieces;
    int from = 0;
    while (from < text.size()) {
        const QRegularExpressionMatch match = separator.match(text, from);
        if (!match.hasMatch()) {
            pieces << text.mid(from);
            break;
        }
        const int last = match.capturedStart();
        pieces << text.mid(from, last - from + 1);
        from = last + 2;
    }
    for (QString &piece : pieces)
        piece = piece.replace(QStringLiteral("\\;"), QStringLiteral(";")).trimmed();
    return pieces;
}

QStringList StatisticsSource::pathElementNames(const QString &path, int n)
{
    const QStringList elements = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList names;
    if (elements.size() < n)
        return names;
    for (int i = elements.size() - 1; i >= elements.size() - n; --i) {
        const QStringList pieces = elements.at(i).split(QLatin1Char('?'), Qt::SkipEmptyParts);
        if (!pieces.isEmpty())
            names << pieces.first();
    }
    return names;
}

void StatisticsSource::nameAndParent(const QString &path, QString &name, QString &parent)
{
    const QStringList names = pathElementNames(path, 2);
    if (!names.isEmpty())
        name = names.at(0);
    if (names.size() > 1)
        parent = names.at(1);
}

int StatisticsSource::findWildcard(const QString &path, int from, int &length, QString &type)
{
    const QRegularExpressionMatch match = wildcardElement().match(path, qMax(from, 0));
    if (!match.hasMatch())
        return -1;
    length = match.capturedLength();
    type = match.captured(2);
    return match.capturedStart();
}

bool StatisticsSource::hasWildcard(const QString &path, int from) const
{
    int length = 0;
    QString type;
    return pathExpand && findWildcard(path, from, length, type) != -1;
}

QString StatisticsSource::objectName(const QString &path)
{
    const int slash = path.size() >= 2 ? path.lastIndexOf(QLatin1Char('/'), path.size() - 2)
                                       : -1;
    if (slash < 0)
        return tr("StatisticsObjects");
    QString name = path.mid(slash + 1);
    name.chop(1);
    return name.remove(typeSuffix());
}

quint32 StatisticsSource::pathObjectType(const QString &path) const
{
    QString last;
    QRegularExpressionMatchIterator it = typeSuffix().globalMatch(path);
    while (it.hasNext())
        last = it.next().captured();
    return last.isEmpty() ? 0 : fieldMapper->valueTypeId(last.mid(1));
}

quint64 StatisticsSource::distributionMask(const QString &names) const
{
    quint64 mask = 0;
    for (const QString &name : names.split(QLatin1Char(','))) {
        const uint id = fieldMapper->valueTypeId(name);
        if (id >= 0x201)
            mask |= Q_UINT64_C(1) << ((id - 0x201) % 32);
    }
    return mask;
}

void StatisticsSource::parseIncludedFields(const QDomNode &node)
{
    for (QDomElement field = node.firstChildElement(); !field.isNull();
         field = field.nextSiblingElement()) {
        const QString name = field.attribute(QStringLiteral("name"));
        if (field.tagName().toLower() == QLatin1String("field") && !name.isEmpty()) {
            includedFields << name;
            includedSet.insert(name);
        }
    }
}

bool StatisticsSource::isIncluded(const QString &name) const
{
    return includedSet.isEmpty() || includedSet.contains(name);
}

bool StatisticsSource::isValidKeyClause(const QString &clause)
{
    static const QRegularExpression key(
        QRegularExpression::anchoredPattern(
            QStringLiteral("\\s*(PRIMARY\\s+KEY|UNIQUE)\\s*\\(\\s*[A-Za-z_][A-Za-z0-9_]*"
                           "(\\s*,\\s*[A-Za-z_][A-Za-z0-9_]*)*\\s*\\)\\s*")),
        QRegularExpression::CaseInsensitiveOption);
    return key.match(clause).hasMatch();
}

// --- Thresholds and sort fields ------------------------------------------------------------

cvdb_api_statreader_threshold_t *StatisticsSource::getThresholds(quint32 objectType)
{
    if (thresholds.isEmpty())
        return nullptr;
    // One limit pair per field bit, in bit order: the server reads the pairs by the mask.
    float minimums[32];
    float maximums[32];
    quint32 mask = 0;
    for (const ThresholdSpec &spec : qAsConst(thresholds)) {
        const uint id = totalFieldId(objectType, spec.field);
        if (id == 0 || (id & (id - 1)) != 0) {
            if (!warnedThresholdFields.contains(spec.field)) {
                warnedThresholdFields.insert(spec.field);
                tasks->warning(tr("Source %1: threshold field \"%2\" is no total field of the "
                                  "object type, ignoring it.")
                                   .arg(sourceId, spec.field),
                               taskId);
            }
            continue;
        }
        if (mask & id)
            continue;
        const int bit = qCountTrailingZeroBits(id);
        mask |= id;
        minimums[bit] = spec.minimum;
        maximums[bit] = spec.maximum;
    }
    if (mask == 0)
        return nullptr;
    const int count = qPopulationCount(mask);
    auto *block = static_cast<cvdb_api_statreader_threshold_t *>(
        cv_malloc0("cvdb_api_statreader_threshold_t", sizeof(cvdb_api_statreader_threshold_t)));
    auto *limits = static_cast<float *>(cv_malloc("cvdb_api_statreader_threshold_t::limits",
                                                  2 * sizeof(float) * size_t(count)));
    if (!block || !limits) {
        cv_free(block);
        cv_free(limits);
        return nullptr;
    }
    block->count = quint32(count);
    block->field_mask = mask;
    block->minimums = limits;
    block->maximums = limits + count;
    int i = 0;
    for (int bit = 0; bit < 32; ++bit) {
        if (!(mask & (1u << bit)))
            continue;
        block->minimums[i] = minimums[bit];
        block->maximums[i] = maximums[bit];
        ++i;
    }
    return block;
}

void StatisticsSource::freeThresholds(cvdb_api_statreader_threshold_t *block)
{
    if (!block)
        return;
    cv_free(block->minimums);
    cv_free(block);
}

uint StatisticsSource::totalFieldId(quint32 objectType, const QString &name) const
{
    // A total field and a graph field of a family share their bit ids.
    const uint id = fieldMapper->fieldId(objectType, name);
    return id != 0 && fieldMapper->totalFieldName(objectType, id) == name ? id : 0;
}

bool StatisticsSource::updateType(const QString &path, const QString &sortby)
{
    const quint32 objectType = pathObjectType(path);
    sortBy = sortby;
    if (maxResult == 0 || totalFieldId(objectType, sortby) != 0)
        return true;
    if (fieldMapper->valueTypeId(sortby) != 0)
        return true;
    tasks->error(tr("Invalid data source (%1), invalid type (%2) in \"sortby\" attribute.")
                     .arg(sourceId, sortby),
                 -1);
    skipped = true;
    checkFinished();
    return false;
}

bool StatisticsSource::passesRank(const cvdb_api_statreader_list_node_t *node, quint32 splitType)
{
    // Without a sort field every ranked node was asked for.
    if ((node->filter_mask | node->filter_mask_alt) == 0 || sortBy.isEmpty())
        return true;
    const uint field = totalFieldId(splitType, sortBy);
    if (field != 0)
        return (node->filter_mask & field) != 0;
    const uint valueType = fieldMapper->valueTypeId(sortBy);
    if (valueType < 0x201 || valueType - 0x201 > 31)
        return true;
    return (node->filter_mask_alt & (1u << (valueType - 0x201))) != 0;
}

bool StatisticsSource::passesDistribution(const cvdb_api_statreader_list_node_t *node) const
{
    if (distributionTypes == 0)
        return true;
    if (node->split_type < 0x201)
        return false;
    return distributionTypes & (Q_UINT64_C(1) << ((node->split_type - 0x201u) % 32));
}

} // namespace CVDataFetcher
