#ifndef CVREPORTVIEW_TIMEINTERVALWIDGET_H
#define CVREPORTVIEW_TIMEINTERVALWIDGET_H

#include "dateinterval.h"
#include "inputwidget.h"

#include <QDate>
#include <QDateTime>

class CVCalendarCombo;
class QComboBox;
class QGroupBox;
class QLabel;
class QListView;
class QTimeEdit;

namespace CVReportView {

struct TimeIntervalValue;

// The editor of a time-interval input: a span fixed at a start date or the last whole day,
// week, month, quarter, half year or year; a custom span also has an end and optional weekday
// and time-of-day filters. Its value is the interval's text form (see TimeIntervalValue).
class TimeIntervalWidget : public InputWidget
{
    Q_OBJECT
public:
    TimeIntervalWidget(const QString &id, QWidget *parent);

    InputValue value() const override;
    // Shows a text form; an empty or unreadable one leaves the widget as it is, with a warning.
    void setValue(const InputValue &value) override;

    CV::DateMode dateMode() const;
    CV::DateInterval dateInterval() const;
    QDateTime startDateTime() const;
    QDateTime endDateTime() const;

public slots:
    void onIntervalTypeChanged(int index);
    void onIntervalChanged(int index);
    void onStartDateChanged(const QDate &date);

private:
    void setCustomControlsShown(bool shown);
    bool lastIntervalIsCustom() const;
    void showValue(const TimeIntervalValue &interval);

    QComboBox *modeCombo;
    QComboBox *intervalCombo;
    QLabel *startLabel;
    CVCalendarCombo *startCombo;
    QTimeEdit *startTime;
    QLabel *endLabel;
    CVCalendarCombo *endCombo;
    QTimeEdit *endTime;
    QLabel *daysLabel;
    QListView *dayList;
    QGroupBox *timeFilter;
    QTimeEdit *filterFrom;
    QTimeEdit *filterTo;
};

} // namespace CVReportView

#endif // CVREPORTVIEW_TIMEINTERVALWIDGET_H
