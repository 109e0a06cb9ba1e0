#ifndef CV_DATEINTERVAL_H
#define CV_DATEINTERVAL_H

#include <QDate>
#include <QDateTime>
#include <QMetaType>

namespace CV {

// Whether a span starts at a chosen date or is the whole span before the one holding "now".
enum DateMode : int {
    Fixed = 0,
    Last = 2
};

// Weeks run Monday to Sunday, quarters start in January, April, July and October, half years
// in January and July.
enum DateInterval : int {
    Day = 0,
    Week = 1,
    Month = 2,
    Quarter = 3,
    HalfYear = 4,
    Year = 5,
    Custom = 6
};

// The last day of the span that begins on start; days is read for Custom only. An invalid date
// for an unknown interval.
QDate intervalEndDate(const QDate &start, DateInterval interval, int days);

// The first and last moment of the last whole span before the one that holds reference (for
// Custom, both are reference itself). False, leaving start and end alone, for mode Fixed, an
// unknown interval or an invalid reference.
bool intervalBounds(DateInterval interval, DateMode mode, const QDateTime &reference,
                    QDateTime &start, QDateTime &end);

// Makes the two enumerations known to the meta type system under "CV::DateMode" and
// "CV::DateInterval".
void registerDateTypes();

} // namespace CV

Q_DECLARE_METATYPE(CV::DateMode)
Q_DECLARE_METATYPE(CV::DateInterval)

#endif // CV_DATEINTERVAL_H
