#include "timeintervalvalue.h"

#include <QDebug>

namespace CVReportView {

namespace {

const char *const kindWords[] = {"day", "week", "month", "quarter", "half-year", "year", "custom"};
const int kindCount = int(sizeof(kindWords) / sizeof(kindWords[0]));

const char *const weekdayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                    "Saturday", "Sunday"};
const int weekdayCount = int(sizeof(weekdayNames) / sizeof(weekdayNames[0]));

const QString customFormat = QStringLiteral("yyyy-MM-dd hh:mm");
const QString timeFormat = QStringLiteral("hh:mm");

// The weekday row a lower-cased token names (full name or its first three letters), else -1.
int weekdayRow(const QString &token)
{
    for (int row = 0; row < weekdayCount; ++row) {
        const QString name = QString::fromLatin1(weekdayNames[row]).toLower();
        if (token == name || token == name.left(3))
            return row;
    }
    return -1;
}

bool containsDigit(const QString &text)
{
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            return true;
    }
    return false;
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Field 4 or 5 of a custom span: a weekday list or a time filter.
void readFilters(const QStringList &fields, TimeIntervalValue *value, QStringList *problems)
{
    QTime from;
    QTime to;
    const QString fourth = fields.at(3).toLower();
    QString filterText;
    if (containsDigit(fourth)) {
        filterText = fields.at(3);
    } else {
        bool namedBefore = false;
        for (const QString &token : fourth.split(QLatin1Char(' '), Qt::KeepEmptyParts)) {
            int row = weekdayRow(token);
            if (row < 0) {
                if (!token.isEmpty())
                    problems->append(QStringLiteral("unknown weekday %1").arg(quoted(token)));
                // Older texts relied on an unknown first token meaning Monday.
                if (namedBefore)
                    continue;
                row = 0;
            } else {
                namedBefore = true;
            }
            if (!value->weekdays.contains(row))
                value->weekdays.append(row);
        }
        if (fields.size() >= 5)
            filterText = fields.at(4);
    }
    if (!filterText.isNull()) {
        TimeIntervalValue::parseTimeRange(filterText, &from, &to);
        if (!from.isValid() || !to.isValid()) {
            problems->append(QStringLiteral("time filter %1 is not of the form hh:mm-hh:mm")
                                 .arg(quoted(filterText)));
        }
    }
    value->filterFrom = from;
    value->filterTo = to;
}

} // namespace

QString TimeIntervalValue::kindWord(CV::DateInterval interval)
{
    if (interval < 0 || interval >= kindCount)
        return QString();
    return QString::fromLatin1(kindWords[interval]);
}

QString TimeIntervalValue::weekdayName(int row)
{
    if (row < 0 || row >= weekdayCount)
        return QString();
    return QString::fromLatin1(weekdayNames[row]);
}

QString TimeIntervalValue::dateFormat(CV::DateInterval interval)
{
    return interval == CV::Custom ? customFormat : QStringLiteral("yyyy-MM-dd");
}

QString TimeIntervalValue::toText() const
{
    QString text = kindWord(interval);
    if (text.isEmpty())
        qWarning() << "Warning: Unrecognized value (" << int(interval) << ") for timeinterval.";
    if (mode == CV::Last)
        text += QLatin1String(",last");
    else
        text += QLatin1Char(',') + start.toString(dateFormat(interval));
    if (interval != CV::Custom)
        return text;
    text += QLatin1Char(',') + end.toString(customFormat);
    if (!weekdays.isEmpty()) {
        QStringList names;
        for (int row : weekdays)
            names << weekdayName(row);
        text += QLatin1Char(',') + names.join(QLatin1Char(' '));
    }
    if (filterFrom.isValid() && filterTo.isValid() && filterFrom != filterTo) {
        text += QLatin1Char(',') + filterFrom.toString(timeFormat) + QLatin1Char('-')
            + filterTo.toString(timeFormat);
    }
    return text;
}

void TimeIntervalValue::parseTimeRange(const QString &text, QTime *from, QTime *to)
{
    const QStringList parts = text.split(QLatin1Char('-'), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return;
    *from = QTime::fromString(parts.at(0).simplified(), timeFormat);
    *to = QTime::fromString(parts.at(1).simplified(), timeFormat);
}

bool TimeIntervalValue::fromText(const QString &text, const QDateTime &reference,
                                 TimeIntervalValue *value, QStringList *problems)
{
    if (text.isEmpty()) {
        problems->append(QStringLiteral("the value is empty"));
        return false;
    }
    const QStringList fields = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (fields.size() < 2) {
        problems->append(QStringLiteral("%1 has no start: expected the kind, \",\" and a start")
                             .arg(quoted(text)));
        return false;
    }

    TimeIntervalValue result;
    const QString kind = fields.at(0).toLower();
    result.interval = CV::Day;
    bool knownKind = false;
    for (int i = 0; i < kindCount; ++i) {
        if (kind == QLatin1String(kindWords[i])) {
            result.interval = CV::DateInterval(i);
            knownKind = true;
        }
    }
    if (!knownKind)
        problems->append(QStringLiteral("unknown kind %1, read as day").arg(quoted(fields.at(0))));

    const QString format = dateFormat(result.interval);
    if (fields.at(1).toLower() == QLatin1String("last")) {
        result.mode = CV::Last;
        if (!CV::intervalBounds(result.interval, CV::Last, reference, result.start, result.end)) {
            problems->append(QStringLiteral("no current time to count the last span back from"));
            return false;
        }
    } else {
        result.mode = CV::Fixed;
        // An unreadable start would leave the interval without dates; refuse it instead.
        result.start = QDateTime::fromString(fields.at(1).simplified(), format);
        if (!result.start.isValid()) {
            problems->append(QStringLiteral("start %1 is not of the form %2")
                                 .arg(quoted(fields.at(1)), format));
            return false;
        }
        result.end = result.start;
    }

    if (result.interval == CV::Custom && fields.size() >= 3) {
        const QString third = fields.at(2);
        bool readFilterFields = true;
        if (!third.contains(QLatin1Char('-'))) {
            // An older form: a number of days and the end's time.
            const QStringList parts = third.split(QLatin1Char(' '), Qt::KeepEmptyParts);
            if (parts.size() == 2) {
                bool ok = false;
                int days = parts.at(0).toInt(&ok, 10);
                if (!ok) {
                    days = 0;
                    problems->append(QStringLiteral("number of days %1 is not a number, read as 0")
                                         .arg(quoted(parts.at(0))));
                }
                const QTime endTime = QTime::fromString(parts.at(1), Qt::TextDate);
                if (!endTime.isValid()) {
                    problems->append(QStringLiteral("end time %1 is not of the form hh:mm")
                                         .arg(quoted(parts.at(1))));
                }
                result.end = QDateTime(
                    CV::intervalEndDate(result.start.date(), CV::Custom, days), endTime);
            } else {
                problems->append(QStringLiteral("end %1 is neither a date nor a number of days "
                                                "and a time, read as a day")
                                     .arg(quoted(third)));
                result.end = QDateTime(result.start.date(), result.end.time());
                result.interval = CV::Day;
                readFilterFields = false;
            }
        } else {
            result.end = QDateTime::fromString(third.simplified(), customFormat);
            if (!result.end.isValid()) {
                problems->append(QStringLiteral("end %1 is not of the form %2")
                                     .arg(quoted(third), customFormat));
                return false;
            }
        }
        // A span within one day has no weekdays or time of day to filter.
        if (readFilterFields && fields.size() >= 4
            && result.start.date().daysTo(result.end.date()) != 0) {
            readFilters(fields, &result, problems);
        }
    }

    *value = result;
    return true;
}

} // namespace CVReportView
