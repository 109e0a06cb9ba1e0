#include "cvcalendar.h"
#include "cvcalendarcombo.h"
#include "inputvaluetesting.h"
#include "timeintervalwidget.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QTimeEdit>
#include <QtTest>

using namespace CVReportView;

class tst_TimeIntervalWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void initialState();
    void comboItemData();
    void reading_data();
    void reading();
    void unreadableLeavesWidget_data();
    void unreadableLeavesWidget();
    void fixedMonthByKeyboard();
    void lastWeekByKeyboard();
    void customFiltersByMouseAndKeys();
    void equalFilterTimesWriteNoFilter();
    void lastModeDropsCustom();
    void lastThenFixedShowsPreviousSpan();
    void pickingStartMovesEnd_data();
    void pickingStartMovesEnd();
    void pickingWeekStartSetsEnd();
    void unrecognizedModeWarns();

private:
    template <typename T>
    T *child(const char *name) const
    {
        return widget->findChild<T *>(QLatin1String(name));
    }
    QString text() const { return widget->value().values.value(0).first; }
    void setText(const QString &text)
    {
        widget->setValue(InputValue(InputValue::TimeInterval, QStringLiteral("span"),
                                    {{text, QString()}}, -1));
    }
    QStringList selectedDays() const;
    void clickDay(int row);

    TimeIntervalWidget *widget = nullptr;
};

namespace {

QStringList warnings;

// The widget's own warnings; the offscreen platform adds notes of its own.
void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Warning: ")))
        warnings << message;
}

const char *const customControls[] = {"endLabel", "endCombo", "startTime", "endTime",
                                      "daysLabel", "dayList", "timeFilter"};

QDate day(const char *text)
{
    return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
}

} // namespace

void tst_TimeIntervalWidget::init()
{
    warnings.clear();
    qInstallMessageHandler(collectWarnings);
    widget = new TimeIntervalWidget(QStringLiteral("span"), nullptr);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget));
}

void tst_TimeIntervalWidget::cleanup()
{
    delete widget;
    widget = nullptr;
    qInstallMessageHandler(nullptr);
}

QStringList tst_TimeIntervalWidget::selectedDays() const
{
    QStringList days;
    QListView *list = child<QListView>("dayList");
    for (const QModelIndex &index : list->selectionModel()->selectedIndexes())
        days << index.data().toString();
    return days;
}

void tst_TimeIntervalWidget::clickDay(int row)
{
    QListView *list = child<QListView>("dayList");
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

void tst_TimeIntervalWidget::initialState()
{
    QCOMPARE(widget->dateMode(), CV::Fixed);
    QCOMPARE(widget->dateInterval(), CV::Day);
    QCOMPARE(child<QComboBox>("intervalCombo")->count(), 7);
    QVERIFY(!child<QLabel>("startLabel")->isHidden());
    QVERIFY(!child<CVCalendarCombo>("startCombo")->isHidden());
    for (const char *name : customControls)
        QVERIFY2(child<QWidget>(name)->isHidden(), name);
    QVERIFY(selectedDays().isEmpty());
    QVERIFY(!child<QGroupBox>("timeFilter")->isChecked());
    QVERIFY(child<QGroupBox>("timeFilter")->isCheckable());

    QListView *list = child<QListView>("dayList");
    QCOMPARE(list->model()->rowCount(), 7);
    QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("Monday"));
    QCOMPARE(list->model()->index(6, 0).data().toString(), QStringLiteral("Sunday"));
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);

    const QDate today = child<CVCalendarCombo>("startCombo")->date();
    QCOMPARE(text(), QStringLiteral("day,") + today.toString(Qt::ISODate));
    QCOMPARE(widget->value().type, InputValue::TimeInterval);
    QCOMPARE(widget->value().id, QStringLiteral("span"));
    QCOMPARE(widget->value().selectedIndex, -1);

    setText(QString());
    QCOMPARE(text(), QStringLiteral("day,") + today.toString(Qt::ISODate));
    QVERIFY(warnings.isEmpty());
}

void tst_TimeIntervalWidget::comboItemData()
{
    QVERIFY(QMetaType::type("CVCalendar::SelectionMode") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("CV::DateMode") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("CV::DateInterval") != QMetaType::UnknownType);

    QComboBox *mode = child<QComboBox>("modeCombo");
    QCOMPARE(mode->itemText(1), QStringLiteral("Last"));
    QCOMPARE(mode->itemData(0, Qt::UserRole).value<CV::DateMode>(), CV::Fixed);
    QCOMPARE(mode->itemData(1, Qt::UserRole).value<CV::DateMode>(), CV::Last);

    QComboBox *interval = child<QComboBox>("intervalCombo");
    const QStringList texts = {"Day", "Week", "Month", "Quarter", "Half Year", "Year", "Custom"};
    for (int i = 0; i < texts.size(); ++i) {
        QCOMPARE(interval->itemText(i), texts.at(i));
        QCOMPARE(int(interval->itemData(i, Qt::UserRole).value<CV::DateInterval>()), i);
        const QVariant selection = interval->itemData(i, Qt::UserRole + 1);
        if (i == 6) {
            QVERIFY(!selection.isValid());
        } else {
            QCOMPARE(selection.userType(), qMetaTypeId<CVCalendar::SelectionMode>());
            QCOMPARE(int(selection.value<CVCalendar::SelectionMode>()), i);
        }
    }
}

void tst_TimeIntervalWidget::reading_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<bool>("customShown");
    QTest::addColumn<QString>("days");
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<QString>("written");
    QTest::addColumn<int>("warningCount");

    QTest::newRow("month,2024-03-01")
        << "month,2024-03-01" << int(CV::Fixed) << int(CV::Month) << day("2024-03-01") << false
        << "" << false << "month,2024-03-01" << 0;
    QTest::newRow("week,2024-03-06 (snapped to monday)")
        << "week,2024-03-06" << int(CV::Fixed) << int(CV::Week) << day("2024-03-04") << false
        << "" << false << "week,2024-03-04" << 0;
    QTest::newRow("quarter,2024-05-01")
        << "quarter,2024-05-01" << int(CV::Fixed) << int(CV::Quarter) << day("2024-04-01")
        << false << "" << false << "quarter,2024-04-01" << 0;
    QTest::newRow("half-year,2024-07-01")
        << "half-year,2024-07-01" << int(CV::Fixed) << int(CV::HalfYear) << day("2024-07-01")
        << false << "" << false << "half-year,2024-07-01" << 0;
    QTest::newRow("year,2024-01-01")
        << "year,2024-01-01" << int(CV::Fixed) << int(CV::Year) << day("2024-01-01") << false
        << "" << false << "year,2024-01-01" << 0;
    QTest::newRow("weekly,2024-03-01")
        << "weekly,2024-03-01" << int(CV::Fixed) << int(CV::Day) << day("2024-03-01") << false
        << "" << false << "day,2024-03-01" << 1;
    QTest::newRow("custom within one day")
        << "custom,2024-03-01 08:00,2024-03-01 18:00,Monday" << int(CV::Fixed) << int(CV::Custom)
        << day("2024-03-01") << true << "" << false << "custom,2024-03-01 08:00,2024-03-01 18:00"
        << 0;
    QTest::newRow("custom with time filter")
        << "custom,2024-03-01 08:00,2024-03-08 18:00,09:00-17:00" << int(CV::Fixed)
        << int(CV::Custom) << day("2024-03-01") << true << "" << true
        << "custom,2024-03-01 08:00,2024-03-08 18:00,09:00-17:00" << 0;
    QTest::newRow("custom, xyz tue")
        << "custom,2024-03-01 08:00,2024-03-08 18:00,xyz tue" << int(CV::Fixed)
        << int(CV::Custom) << day("2024-03-01") << true << "Monday Tuesday" << false
        << "custom,2024-03-01 08:00,2024-03-08 18:00,Monday Tuesday" << 1;
    QTest::newRow("custom, weekdays and filter")
        << "custom,2024-03-01 08:00,2024-03-31 18:00,Monday Friday,09:00-17:00" << int(CV::Fixed)
        << int(CV::Custom) << day("2024-03-01") << true << "Monday Friday" << true
        << "custom,2024-03-01 08:00,2024-03-31 18:00,Monday Friday,09:00-17:00" << 0;
    QTest::newRow("custom,2024-03-01 08:00,6")
        << "custom,2024-03-01 08:00,6" << int(CV::Fixed) << int(CV::Day) << day("2024-03-01")
        << false << "" << false << "day,2024-03-01" << 1;
    QTest::newRow("custom,2024-03-01 08:00")
        << "custom,2024-03-01 08:00" << int(CV::Fixed) << int(CV::Custom) << day("2024-03-01")
        << true << "" << false << "custom,2024-03-01 08:00,2024-03-01 08:00" << 0;
    QTest::newRow("month,last") << "month,last" << int(CV::Last) << int(CV::Month) << QDate()
                                << false << "" << false << "month,last" << 0;
    QTest::newRow("custom,last (no custom item while last)")
        << "custom,last" << int(CV::Last) << int(CV::Day) << QDate() << false << "" << false
        << "day,last" << 0;
}

void tst_TimeIntervalWidget::reading()
{
    QFETCH(QString, given);
    QFETCH(int, mode);
    QFETCH(int, interval);
    QFETCH(QDate, start);
    QFETCH(bool, customShown);
    QFETCH(QString, days);
    QFETCH(bool, filtered);
    QFETCH(QString, written);
    QFETCH(int, warningCount);

    setText(given);
    QCOMPARE(int(widget->dateMode()), mode);
    QCOMPARE(int(widget->dateInterval()), interval);
    if (start.isValid())
        QCOMPARE(widget->startDateTime().date(), start);
    QCOMPARE(child<CVCalendarCombo>("startCombo")->isHidden(), mode == CV::Last);
    for (const char *name : customControls)
        QVERIFY2(child<QWidget>(name)->isHidden() != customShown, name);
    QCOMPARE(child<QComboBox>("intervalCombo")->count(), mode == CV::Last ? 6 : 7);
    QCOMPARE(selectedDays().join(QLatin1Char(' ')), days);
    QCOMPARE(child<QGroupBox>("timeFilter")->isChecked(), filtered);
    QCOMPARE(text(), written);
    QVERIFY2(warnings.size() == warningCount, qPrintable(warnings.join("|")));
}

void tst_TimeIntervalWidget::unreadableLeavesWidget_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("warning");
    QTest::newRow("month") << "month" << "";
    QTest::newRow("month,2024-13-01")
        << "month,2024-13-01"
        << "Warning: Time interval \"month,2024-13-01\" of input span: start \"2024-13-01\" is "
           "not of the form yyyy-MM-dd";
    QTest::newRow("custom end without time")
        << "custom,2024-03-10 08:00,2024-03-20"
        << "Warning: Time interval \"custom,2024-03-10 08:00,2024-03-20\" of input span: end "
           "\"2024-03-20\" is not of the form yyyy-MM-dd hh:mm";
}

void tst_TimeIntervalWidget::unreadableLeavesWidget()
{
    QFETCH(QString, given);
    QFETCH(QString, warning);
    setText(QStringLiteral("week,2024-03-04"));
    warnings.clear();
    setText(given);
    QCOMPARE(text(), QStringLiteral("week,2024-03-04"));
    QCOMPARE(widget->dateInterval(), CV::Week);
    if (warning.isEmpty()) {
        QCOMPARE(warnings.size(), 1);
    } else {
        QCOMPARE(warnings, QStringList{warning});
    }
}

void tst_TimeIntervalWidget::fixedMonthByKeyboard()
{
    setText(QStringLiteral("day,2024-03-05"));
    QComboBox *interval = child<QComboBox>("intervalCombo");
    QTest::keyClick(interval, Qt::Key_Down);
    QTest::keyClick(interval, Qt::Key_Down);
    QCOMPARE(widget->dateInterval(), CV::Month);
    QCOMPARE(child<CVCalendarCombo>("startCombo")->calendar()->selectionMode(),
             CVCalendar::SelectMonth);
    QCOMPARE(text(), QStringLiteral("month,2024-03-01"));
}

void tst_TimeIntervalWidget::lastWeekByKeyboard()
{
    QTest::keyClick(child<QComboBox>("modeCombo"), Qt::Key_Down);
    QCOMPARE(widget->dateMode(), CV::Last);
    QVERIFY(child<QLabel>("startLabel")->isHidden());
    QVERIFY(child<CVCalendarCombo>("startCombo")->isHidden());
    QCOMPARE(child<QComboBox>("intervalCombo")->count(), 6);
    QTest::keyClick(child<QComboBox>("intervalCombo"), Qt::Key_Down);
    QCOMPARE(text(), QStringLiteral("week,last"));

    QTest::keyClick(child<QComboBox>("modeCombo"), Qt::Key_Up);
    QCOMPARE(widget->dateMode(), CV::Fixed);
    QVERIFY(!child<CVCalendarCombo>("startCombo")->isHidden());
    QCOMPARE(child<QComboBox>("intervalCombo")->count(), 7);
    QCOMPARE(child<QComboBox>("intervalCombo")->itemText(6), QStringLiteral("Custom"));
}

void tst_TimeIntervalWidget::customFiltersByMouseAndKeys()
{
    setText(QStringLiteral("custom,2024-03-01 08:00,2024-03-31 18:00"));
    QVERIFY(!child<QListView>("dayList")->isHidden());
    clickDay(0);
    clickDay(4);
    QCOMPARE(selectedDays(), (QStringList{"Monday", "Friday"}));

    QGroupBox *filter = child<QGroupBox>("timeFilter");
    filter->setFocus();
    QTest::keyClick(filter, Qt::Key_Space);
    QVERIFY(filter->isChecked());
    QTimeEdit *from = child<QTimeEdit>("filterFrom");
    QTimeEdit *to = child<QTimeEdit>("filterTo");
    from->setTime(QTime(8, 0));
    to->setTime(QTime(16, 0));
    // The hour is the first section, which the arrow keys step.
    QTest::keyClick(from, Qt::Key_Up);
    QTest::keyClick(to, Qt::Key_Up);
    QCOMPARE(text(),
             QStringLiteral("custom,2024-03-01 08:00,2024-03-31 18:00,Monday Friday,09:00-17:00"));

    clickDay(0);
    QCOMPARE(text(), QStringLiteral("custom,2024-03-01 08:00,2024-03-31 18:00,Friday,09:00-17:00"));
    clickDay(4);
    QTest::keyClick(filter, Qt::Key_Space);
    QCOMPARE(text(), QStringLiteral("custom,2024-03-01 08:00,2024-03-31 18:00"));
}

void tst_TimeIntervalWidget::equalFilterTimesWriteNoFilter()
{
    setText(QStringLiteral("custom,2024-03-01 08:00,2024-03-31 18:00,Monday Friday,09:00-17:00"));
    child<QTimeEdit>("filterTo")->setTime(QTime(9, 0));
    QVERIFY(child<QGroupBox>("timeFilter")->isChecked());
    QCOMPARE(text(), QStringLiteral("custom,2024-03-01 08:00,2024-03-31 18:00,Monday Friday"));
}

void tst_TimeIntervalWidget::lastModeDropsCustom()
{
    setText(QStringLiteral("custom,2024-03-01 08:00,2024-03-31 18:00"));
    QTest::keyClick(child<QComboBox>("modeCombo"), Qt::Key_Down);
    QVERIFY(widget->dateInterval() != CV::Custom);
    for (const char *name : customControls)
        QVERIFY2(child<QWidget>(name)->isHidden(), name);
    QVERIFY(text().endsWith(QLatin1String(",last")));
    QVERIFY(!text().startsWith(QLatin1String("custom")));
}

void tst_TimeIntervalWidget::lastThenFixedShowsPreviousSpan()
{
    QDateTime start;
    QDateTime end;
    QVERIFY(CV::intervalBounds(CV::Month, CV::Last, QDateTime::currentDateTime(), start, end));
    setText(QStringLiteral("month,last"));
    QTest::keyClick(child<QComboBox>("modeCombo"), Qt::Key_Up);
    QCOMPARE(child<CVCalendarCombo>("startCombo")->date(), start.date());
    QCOMPARE(text(), QStringLiteral("month,") + start.date().toString(Qt::ISODate));
}

void tst_TimeIntervalWidget::pickingStartMovesEnd_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QDate>("end");
    QTest::newRow("end before the new start")
        << "custom,2024-03-01 08:00,2024-03-05 18:00" << day("2024-03-10");
    QTest::newRow("end after the new start")
        << "custom,2024-03-01 08:00,2024-03-20 18:00" << day("2024-03-20");
}

void tst_TimeIntervalWidget::pickingStartMovesEnd()
{
    QFETCH(QString, given);
    QFETCH(QDate, end);
    setText(given);
    CVCalendarCombo *startCombo = child<CVCalendarCombo>("startCombo");
    QTest::mouseClick(startCombo, Qt::LeftButton, Qt::NoModifier, startCombo->rect().center());
    CVCalendar *calendar = startCombo->calendar();
    QVERIFY(calendar->isVisible());
    for (int i = 0; i < 9; ++i)
        QTest::keyClick(calendar, Qt::Key_Right);
    QTest::keyClick(calendar, Qt::Key_Return);
    QVERIFY(!calendar->isVisible());
    QCOMPARE(startCombo->date(), day("2024-03-10"));
    QCOMPARE(child<CVCalendarCombo>("endCombo")->date(), end);
    QCOMPARE(widget->endDateTime(), QDateTime(end, QTime(18, 0)));
}

void tst_TimeIntervalWidget::pickingWeekStartSetsEnd()
{
    setText(QStringLiteral("week,2024-03-04"));
    CVCalendarCombo *startCombo = child<CVCalendarCombo>("startCombo");
    QTest::mouseClick(startCombo, Qt::LeftButton, Qt::NoModifier, startCombo->rect().center());
    QTest::keyClick(startCombo->calendar(), Qt::Key_Down);
    QTest::keyClick(startCombo->calendar(), Qt::Key_Return);
    QCOMPARE(startCombo->date(), day("2024-03-11"));
    QCOMPARE(child<CVCalendarCombo>("endCombo")->date(), day("2024-03-17"));
    QCOMPARE(text(), QStringLiteral("week,2024-03-11"));
}

void tst_TimeIntervalWidget::unrecognizedModeWarns()
{
    QComboBox *mode = child<QComboBox>("modeCombo");
    mode->addItem(QStringLiteral("Odd"), QVariant::fromValue(CV::DateMode(1)));
    mode->setCurrentIndex(2);
    QCOMPARE(warnings,
             QStringList{"Warning: Unrecognized value ( 1 ) for interval type, ignoring."});
    QVERIFY(!child<CVCalendarCombo>("startCombo")->isHidden());
    QCOMPARE(child<QComboBox>("intervalCombo")->count(), 7);
}

QTEST_MAIN(tst_TimeIntervalWidget)
#include "tst_timeintervalwidget.moc"
