#include "dateinterval.h"

namespace CV {

QDate intervalEndDate(const QDate &start, DateInterval interval, int days)
{
    switch (interval) {
    case Day:
        return start;
    case Week:
        return start.addDays(6);
    case Month:
        return start.addMonths(1).addDays(-1);
    case Quarter:
        return start.addMonths(3).addDays(-1);
    case HalfYear:
        return start.addMonths(6).addDays(-1);
    case Year:
        return start.addYears(1).addDays(-1);
    case Custom:
        return start.addDays(days);
    }
    return QDate();
}

namespace {

// The reference moved to the first day of its span; the time of day is kept.
QDateTime spanStart(DateInterval interval, const QDateTime &reference)
{
    const QDate date = reference.date();
    switch (interval) {
    case Day:
    case Custom:
        return reference;
    case Week:
        return reference.addDays(-(date.dayOfWeek() - 1));
    case Month:
        return reference.addDays(-(date.day() - 1));
    case Quarter:
        return QDateTime(QDate(date.year(), 3 * ((date.month() - 1) / 3) + 1, 1),
                         reference.time());
    case HalfYear:
        return QDateTime(QDate(date.year(), 6 * ((date.month() - 1) / 6) + 1, 1),
                         reference.time());
    case Year:
        return reference.addDays(-(date.dayOfYear() - 1));
    }
    return QDateTime();
}

QDateTime stepBack(DateInterval interval, const QDateTime &from)
{
    switch (interval) {
    case Day:
        return from.addDays(-1);
    case Week:
        return from.addDays(-7);
    case Month:
        return from.addMonths(-1);
    case Quarter:
        return from.addMonths(-3);
    case HalfYear:
        return from.addMonths(-6);
    case Year:
        return from.addYears(-1);
    case Custom:
        break;
    }
    return from;
}

bool knownInterval(DateInterval interval)
{
    return interval >= Day && interval <= Custom;
}

} // namespace

bool intervalBounds(DateInterval interval, DateMode mode, const QDateTime &reference,
                    QDateTime &start, QDateTime &end)
{
    // An invalid reference would give invalid bounds that callers could not tell from real ones.
    if (mode != Last || !knownInterval(interval) || !reference.isValid())
        return false;
    const QDateTime snapped = spanStart(interval, reference);
    if (interval == Custom) {
        start = snapped;
        end = snapped;
        return true;
    }
    QDateTime first = stepBack(interval, snapped);
    first.setTime(QTime(0, 0));
    start = first;
    end = QDateTime(intervalEndDate(first.date(), interval, 0), QTime(23, 59, 59));
    return true;
}

void registerDateTypes()
{
    qRegisterMetaType<CV::DateMode>("CV::DateMode");
    qRegisterMetaType<CV::DateInterval>("CV::DateInterval");
}

} // namespace CV
