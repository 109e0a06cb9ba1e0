#include "timeintervalwidget.h"

#include "cvcalendar.h"
#include "cvcalendarcombo.h"
#include "timeintervalvalue.h"

#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QStringListModel>
#include <QTimeEdit>

namespace CVReportView {

namespace {

const int selectionModeRole = Qt::UserRole + 1;

template <typename Enum>
bool readItemData(const QComboBox *combo, int index, int role, Enum *result)
{
    const QVariant data = combo->itemData(index, role);
    if (data.userType() != qMetaTypeId<Enum>())
        return false;
    *result = data.value<Enum>();
    return true;
}

QComboBox *newExpandingCombo(QWidget *parent)
{
    QComboBox *combo = new QComboBox(parent);
    combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return combo;
}

} // namespace

TimeIntervalWidget::TimeIntervalWidget(const QString &id, QWidget *parent)
    : InputWidget(id, parent),
      modeCombo(newExpandingCombo(this)),
      intervalCombo(newExpandingCombo(this)),
      startLabel(new QLabel(tr("Start:"), this)),
      startCombo(new CVCalendarCombo(this)),
      startTime(new QTimeEdit(this)),
      endLabel(new QLabel(tr("End:"), this)),
      endCombo(new CVCalendarCombo(this)),
      endTime(new QTimeEdit(this)),
      daysLabel(new QLabel(tr("Filter days:"), this)),
      dayList(new QListView(this)),
      timeFilter(new QGroupBox(tr("Filter time:"), this)),
      filterFrom(new QTimeEdit(timeFilter)),
      filterTo(new QTimeEdit(timeFilter))
{
    CV::registerDateTypes();
    qRegisterMetaType<CVCalendar::SelectionMode>("CVCalendar::SelectionMode");

    modeCombo->setObjectName(QStringLiteral("modeCombo"));
    intervalCombo->setObjectName(QStringLiteral("intervalCombo"));
    startLabel->setObjectName(QStringLiteral("startLabel"));
    startCombo->setObjectName(QStringLiteral("startCombo"));
    startTime->setObjectName(QStringLiteral("startTime"));
    endLabel->setObjectName(QStringLiteral("endLabel"));
    endCombo->setObjectName(QStringLiteral("endCombo"));
    endTime->setObjectName(QStringLiteral("endTime"));
    daysLabel->setObjectName(QStringLiteral("daysLabel"));
    dayList->setObjectName(QStringLiteral("dayList"));
    timeFilter->setObjectName(QStringLiteral("timeFilter"));
    filterFrom->setObjectName(QStringLiteral("filterFrom"));
    filterTo->setObjectName(QStringLiteral("filterTo"));

    modeCombo->addItem(tr("Fixed"), QVariant::fromValue(CV::Fixed));
    modeCombo->addItem(tr("Last"), QVariant::fromValue(CV::Last));

    const struct {
        const char *text;
        CV::DateInterval interval;
        CVCalendar::SelectionMode selection;
    } intervals[] = {
        {QT_TR_NOOP("Day"), CV::Day, CVCalendar::SelectDay},
        {QT_TR_NOOP("Week"), CV::Week, CVCalendar::SelectWeek},
        {QT_TR_NOOP("Month"), CV::Month, CVCalendar::SelectMonth},
        {QT_TR_NOOP("Quarter"), CV::Quarter, CVCalendar::SelectQuarter},
        {QT_TR_NOOP("Half Year"), CV::HalfYear, CVCalendar::SelectHalfYear},
        {QT_TR_NOOP("Year"), CV::Year, CVCalendar::SelectYear},
    };
    for (const auto &item : intervals) {
        intervalCombo->addItem(tr(item.text), QVariant::fromValue(item.interval));
        intervalCombo->setItemData(intervalCombo->count() - 1,
                                   QVariant::fromValue(item.selection), selectionModeRole);
    }
    intervalCombo->addItem(tr("Custom"), QVariant::fromValue(CV::Custom));

    QStringList weekdays;
    for (int row = 0; row < 7; ++row)
        weekdays << TimeIntervalValue::weekdayName(row);
    dayList->setModel(new QStringListModel(weekdays, dayList));
    dayList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dayList->setSelectionMode(QAbstractItemView::MultiSelection);

    timeFilter->setCheckable(true);
    timeFilter->setChecked(false);
    QGridLayout *filterGrid = new QGridLayout(timeFilter);
    filterGrid->addWidget(new QLabel(tr("Start:"), timeFilter), 0, 0);
    filterGrid->addWidget(filterFrom, 0, 1);
    filterGrid->addWidget(new QLabel(tr("End:"), timeFilter), 1, 0);
    filterGrid->addWidget(filterTo, 1, 1);

    QGridLayout *grid = createGrid();
    grid->addWidget(modeCombo, 0, 0);
    grid->addWidget(intervalCombo, 0, 1);
    grid->addWidget(startLabel, 0, 2);
    grid->addWidget(startCombo, 0, 3);
    grid->addWidget(startTime, 1, 3);
    grid->addWidget(endLabel, 0, 4);
    grid->addWidget(endCombo, 0, 5);
    grid->addWidget(endTime, 1, 5);
    grid->addWidget(daysLabel, 2, 2);
    grid->addWidget(dayList, 2, 3, 2, 1);
    grid->addWidget(timeFilter, 2, 4, 1, 2);
    setCustomControlsShown(false);

    connect(modeCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(onIntervalTypeChanged(int)));
    connect(intervalCombo, SIGNAL(activated(int)), this, SLOT(onIntervalChanged(int)));
    connect(startCombo, SIGNAL(dateChanged(QDate)), this, SLOT(onStartDateChanged(QDate)));
}

CV::DateMode TimeIntervalWidget::dateMode() const
{
    CV::DateMode mode = CV::Fixed;
    readItemData(modeCombo, modeCombo->currentIndex(), Qt::UserRole, &mode);
    return mode;
}

CV::DateInterval TimeIntervalWidget::dateInterval() const
{
    CV::DateInterval interval = CV::Day;
    readItemData(intervalCombo, intervalCombo->currentIndex(), Qt::UserRole, &interval);
    return interval;
}

QDateTime TimeIntervalWidget::startDateTime() const
{
    return QDateTime(startCombo->date(),
                     dateInterval() == CV::Custom ? startTime->time() : QTime(0, 0));
}

QDateTime TimeIntervalWidget::endDateTime() const
{
    return QDateTime(endCombo->date(),
                     dateInterval() == CV::Custom ? endTime->time() : QTime(0, 0));
}

void TimeIntervalWidget::setCustomControlsShown(bool shown)
{
    for (QWidget *widget : {static_cast<QWidget *>(endLabel), static_cast<QWidget *>(endCombo),
                            static_cast<QWidget *>(startTime), static_cast<QWidget *>(endTime),
                            static_cast<QWidget *>(daysLabel), static_cast<QWidget *>(dayList),
                            static_cast<QWidget *>(timeFilter)}) {
        widget->setVisible(shown);
    }
}

bool TimeIntervalWidget::lastIntervalIsCustom() const
{
    CV::DateInterval interval = CV::Day;
    return readItemData(intervalCombo, intervalCombo->count() - 1, Qt::UserRole, &interval)
        && interval == CV::Custom;
}

void TimeIntervalWidget::onIntervalTypeChanged(int index)
{
    CV::DateMode mode = CV::Fixed;
    readItemData(modeCombo, index, Qt::UserRole, &mode);
    switch (mode) {
    case CV::Fixed:
        startLabel->show();
        startCombo->show();
        if (!lastIntervalIsCustom())
            intervalCombo->addItem(tr("Custom"), QVariant::fromValue(CV::Custom));
        return;
    case CV::Last:
        startLabel->hide();
        startCombo->hide();
        if (lastIntervalIsCustom()) {
            const int customIndex = intervalCombo->count() - 1;
            const bool customChosen = intervalCombo->currentIndex() == customIndex;
            intervalCombo->removeItem(customIndex);
            // The box now shows another interval; the custom controls must not stay behind.
            if (customChosen)
                onIntervalChanged(intervalCombo->currentIndex());
        }
        return;
    }
    qWarning() << "Warning: Unrecognized value (" << int(mode) << ") for interval type, ignoring.";
}

void TimeIntervalWidget::onIntervalChanged(int index)
{
    CV::DateInterval interval = CV::Day;
    const bool custom = readItemData(intervalCombo, index, Qt::UserRole, &interval)
        && interval == CV::Custom;
    CVCalendar::SelectionMode selection = CVCalendar::SelectDay;
    if (!custom)
        readItemData(intervalCombo, index, selectionModeRole, &selection);
    startCombo->calendar()->setSelectionMode(selection);
    setCustomControlsShown(custom);
}

void TimeIntervalWidget::onStartDateChanged(const QDate &date)
{
    const CV::DateInterval interval = dateInterval();
    if (interval == CV::Custom) {
        if (endCombo->date() < date)
            endCombo->setDate(date);
        return;
    }
    endCombo->setDate(CV::intervalEndDate(startCombo->date(), interval, 0));
}

InputValue TimeIntervalWidget::value() const
{
    TimeIntervalValue interval;
    interval.interval = dateInterval();
    interval.mode = dateMode();
    interval.start = startDateTime();
    interval.end = endDateTime();
    for (const QModelIndex &index : dayList->selectionModel()->selectedIndexes())
        interval.weekdays << index.row();
    if (timeFilter->isChecked()) {
        interval.filterFrom = filterFrom->time();
        interval.filterTo = filterTo->time();
    }
    return InputValue(InputValue::TimeInterval, id,
                      {InputValue::Entry(interval.toText(), QString())}, -1);
}

void TimeIntervalWidget::setValue(const InputValue &value)
{
    if (value.values.isEmpty() || value.values.first().first.isEmpty())
        return;
    const QString text = value.values.first().first;
    TimeIntervalValue interval;
    QStringList problems;
    const bool readable =
        TimeIntervalValue::fromText(text, QDateTime::currentDateTime(), &interval, &problems);
    for (const QString &problem : problems) {
        qWarning("%s", qPrintable(QStringLiteral("Warning: Time interval \"%1\" of input %2: %3")
                                      .arg(text, id, problem)));
    }
    if (readable)
        showValue(interval);
}

void TimeIntervalWidget::showValue(const TimeIntervalValue &interval)
{
    startCombo->setDate(interval.start.date());
    startTime->setTime(interval.start.time());
    modeCombo->setCurrentIndex(interval.mode == CV::Last ? 1 : 0);

    QItemSelectionModel *selection = dayList->selectionModel();
    selection->clearSelection();
    for (int row : interval.weekdays)
        selection->select(dayList->model()->index(row, 0), QItemSelectionModel::Select);
    timeFilter->setChecked(interval.filterFrom.isValid() && interval.filterTo.isValid());
    if (interval.filterFrom.isValid())
        filterFrom->setTime(interval.filterFrom);
    if (interval.filterTo.isValid())
        filterTo->setTime(interval.filterTo);

    endCombo->setDate(interval.end.date());
    endTime->setTime(interval.end.time());
    // Without the "Custom" item (mode Last) a custom kind falls back to the first interval.
    const int index = interval.interval < intervalCombo->count() ? int(interval.interval) : 0;
    intervalCombo->setCurrentIndex(index);
    onIntervalChanged(index);
}

} // namespace CVReportView
