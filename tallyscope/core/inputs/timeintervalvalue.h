#ifndef CVREPORTVIEW_TIMEINTERVALVALUE_H
#define CVREPORTVIEW_TIMEINTERVALVALUE_H

#include "dateinterval.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

namespace CVReportView {

// A time interval as its one-line text form holds it:
//   kind,start|last[,end[,weekdays|filter[,filter]]]
// with kind "day", "week", "month", "quarter", "half-year", "year" or "custom", dates
// "yyyy-MM-dd" ("yyyy-MM-dd hh:mm" for custom), weekday names separated by blanks and a time
// filter "hh:mm-hh:mm". Templates write it in an input's default, the command line in
// --input-<id>, and the time-interval input widget reads and writes it.
struct TimeIntervalValue
{
    CV::DateInterval interval = CV::Day;
    CV::DateMode mode = CV::Fixed;
    QDateTime start;
    QDateTime end;
    // Rows of the weekday list (0 = Monday ... 6 = Sunday) in the order they are written.
    QList<int> weekdays;
    // The time-of-day filter is on when both are valid; a reader keeps a lone valid one so that
    // the widget can still show it.
    QTime filterFrom;
    QTime filterTo;

    // The text form. Custom spans carry their end, weekdays and a time filter whose ends differ.
    QString toText() const;

    // Reads the text form; "last" counts back from reference. False, with the reason in
    // *problems, when the text gives no usable kind and start; *problems also collects what was
    // read by a fallback (an unknown kind read as day, an unknown weekday, a bad time filter).
    static bool fromText(const QString &text, const QDateTime &reference,
                         TimeIntervalValue *value, QStringList *problems);

    // "hh:mm-hh:mm" into from and to; anything else leaves both as they are.
    static void parseTimeRange(const QString &text, QTime *from, QTime *to);

    static QString kindWord(CV::DateInterval interval);
    static QString weekdayName(int row);
    static QString dateFormat(CV::DateInterval interval);
};

} // namespace CVReportView

#endif // CVREPORTVIEW_TIMEINTERVALVALUE_H
