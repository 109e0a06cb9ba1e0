#include "cvcalendar.h"
#include "testinput.h"

#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>


namespace {

// Centre of day cell index (0 to 41) as the calendar lays out its grid.
QPoint cellCenter(const CVCalendar &calendar, int index)
{
    const int fh = calendar.fontMetrics().height();
    const int cellWidth = calendar.width() / 7;
    return calendar.contentsRect().topLeft()
           + QPoint((index % 7) * cellWidth + cellWidth / 2,
                    2 * fh + 18 + (index / 7) * (fh + 1) + fh / 2);
}

QToolButton *button(CVCalendar &calendar, const char *name)
{
    return calendar.findChild<QToolButton *>(QLatin1String(name));
}

} // namespace

class TstCVCalendar : public QObject
{
    Q_OBJECT

private slots:
    void startsTodayInDayMode();
    void setSelectionMode_data();
    void setSelectionMode();
    void steps_data();
    void steps();
    void monthButtonsFollowMode();
    void setDateAlwaysEmits();
    void keys_data();
    void keys();
    void returnConfirms();
    void clickCell_data();
    void clickCell();
    void clickInWeekModeShowsTheMondaysMonth();
    void clickOutsideDayAndWeekModes();
    void goToToday_data();
    void goToToday();
    void sizeHintIsMinimum();
};

void TstCVCalendar::startsTodayInDayMode()
{
    CVCalendar calendar;
    QCOMPARE(calendar.date(), QDate::currentDate());
    QCOMPARE(calendar.selectionMode(), CVCalendar::SelectDay);
}

void TstCVCalendar::setSelectionMode_data()
{
    QTest::addColumn<CVCalendar::SelectionMode>("mode");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("expected");
    QTest::addColumn<int>("emitted");

    QTest::newRow("day keeps the date") << CVCalendar::SelectDay << QDate(2024, 8, 17)
                                        << QDate(2024, 8, 17) << 0;
    QTest::newRow("week of Sunday 2024-12-01") << CVCalendar::SelectWeek << QDate(2024, 12, 1)
                                               << QDate(2024, 11, 25) << 1;
    QTest::newRow("week on its Monday") << CVCalendar::SelectWeek << QDate(2024, 11, 25)
                                        << QDate(2024, 11, 25) << 1;
    QTest::newRow("week 53 across new year") << CVCalendar::SelectWeek << QDate(2021, 1, 1)
                                             << QDate(2020, 12, 28) << 1;
    QTest::newRow("week 1 starting in December") << CVCalendar::SelectWeek << QDate(2025, 1, 1)
                                                 << QDate(2024, 12, 30) << 1;
    QTest::newRow("month of leap day") << CVCalendar::SelectMonth << QDate(2024, 2, 29)
                                       << QDate(2024, 2, 1) << 1;
    QTest::newRow("quarter of August 17th") << CVCalendar::SelectQuarter << QDate(2024, 8, 17)
                                            << QDate(2024, 7, 1) << 1;
    QTest::newRow("quarter of December 31st") << CVCalendar::SelectQuarter
                                              << QDate(2024, 12, 31) << QDate(2024, 10, 1) << 1;
    QTest::newRow("quarter of January 1st") << CVCalendar::SelectQuarter << QDate(2024, 1, 1)
                                            << QDate(2024, 1, 1) << 1;
    QTest::newRow("half year of June 30th") << CVCalendar::SelectHalfYear << QDate(2024, 6, 30)
                                            << QDate(2024, 1, 1) << 1;
    QTest::newRow("half year of July 1st") << CVCalendar::SelectHalfYear << QDate(2024, 7, 1)
                                           << QDate(2024, 7, 1) << 1;
    QTest::newRow("year of December 31st") << CVCalendar::SelectYear << QDate(2024, 12, 31)
                                           << QDate(2024, 1, 1) << 1;
}

void TstCVCalendar::setSelectionMode()
{
    QFETCH(CVCalendar::SelectionMode, mode);
    QFETCH(QDate, start);
    QFETCH(QDate, expected);
    QFETCH(int, emitted);

    CVCalendar calendar;
    calendar.setDate(start);
    QSignalSpy changed(&calendar, SIGNAL(dateChanged(QDate)));
    calendar.setSelectionMode(mode);
    QCOMPARE(calendar.selectionMode(), mode);
    QCOMPARE(calendar.date(), expected);
    QCOMPARE(changed.count(), emitted);
    if (emitted)
        QCOMPARE(changed.first().first().toDate(), expected);
    if (mode == CVCalendar::SelectWeek) {
        QCOMPARE(calendar.date().dayOfWeek(), 1);
        QCOMPARE(calendar.date().weekNumber(), start.weekNumber());
    }
}

void TstCVCalendar::steps_data()
{
    QTest::addColumn<CVCalendar::SelectionMode>("mode");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<int>("months");
    QTest::addColumn<int>("years");
    QTest::addColumn<QDate>("expected");

    QTest::newRow("day back from March 31st") << CVCalendar::SelectDay << QDate(2024, 3, 31)
                                              << -1 << 0 << QDate(2024, 2, 29);
    QTest::newRow("day forward into next year") << CVCalendar::SelectDay << QDate(2024, 12, 15)
                                                << 1 << 0 << QDate(2025, 1, 15);
    QTest::newRow("day a year on from leap day") << CVCalendar::SelectDay << QDate(2024, 2, 29)
                                                 << 0 << 1 << QDate(2025, 2, 28);
    QTest::newRow("week forward ends on a Monday") << CVCalendar::SelectWeek
                                                   << QDate(2024, 1, 29) << 1 << 0
                                                   << QDate(2024, 2, 26);
    QTest::newRow("week back into last year") << CVCalendar::SelectWeek << QDate(2025, 1, 6)
                                              << -1 << 0 << QDate(2024, 12, 2);
    QTest::newRow("week 1 of 2025 to week 1 of 2026") << CVCalendar::SelectWeek
                                                      << QDate(2024, 12, 30) << 0 << 1
                                                      << QDate(2025, 12, 29);
    QTest::newRow("week 10 back to week 9") << CVCalendar::SelectWeek << QDate(2024, 3, 4) << 0
                                            << -1 << QDate(2023, 2, 27);
    QTest::newRow("month forward") << CVCalendar::SelectMonth << QDate(2024, 11, 1) << 2 << 0
                                   << QDate(2025, 1, 1);
    QTest::newRow("quarter forward from July") << CVCalendar::SelectQuarter
                                               << QDate(2024, 8, 17) << 1 << 0
                                               << QDate(2024, 10, 1);
    QTest::newRow("quarter across new year") << CVCalendar::SelectQuarter << QDate(2024, 10, 1)
                                             << 1 << 0 << QDate(2025, 1, 1);
    QTest::newRow("quarter back across new year") << CVCalendar::SelectQuarter
                                                  << QDate(2025, 1, 1) << -1 << 0
                                                  << QDate(2024, 10, 1);
    QTest::newRow("quarter a year on") << CVCalendar::SelectQuarter << QDate(2024, 5, 5) << 0
                                       << 1 << QDate(2025, 4, 1);
    QTest::newRow("half year forward") << CVCalendar::SelectHalfYear << QDate(2024, 7, 1) << 1
                                       << 0 << QDate(2025, 1, 1);
    QTest::newRow("half year back") << CVCalendar::SelectHalfYear << QDate(2024, 1, 1) << -1
                                    << 0 << QDate(2023, 7, 1);
    QTest::newRow("year mode ignores months") << CVCalendar::SelectYear << QDate(2024, 5, 5)
                                              << 1 << 0 << QDate(2024, 1, 1);
    QTest::newRow("year forward") << CVCalendar::SelectYear << QDate(2024, 6, 6) << 0 << 1
                                  << QDate(2025, 1, 1);
    QTest::newRow("year back") << CVCalendar::SelectYear << QDate(2024, 6, 6) << 0 << -1
                               << QDate(2023, 1, 1);
}

void TstCVCalendar::steps()
{
    QFETCH(CVCalendar::SelectionMode, mode);
    QFETCH(QDate, start);
    QFETCH(int, months);
    QFETCH(int, years);
    QFETCH(QDate, expected);

    CVCalendar calendar;
    calendar.setDate(start);
    calendar.setSelectionMode(mode);
    QSignalSpy changed(&calendar, SIGNAL(dateChanged(QDate)));
    for (int i = 0; i < qAbs(months); ++i) {
        if (months > 0)
            calendar.incMonth();
        else
            calendar.decMonth();
    }
    for (int i = 0; i < qAbs(years); ++i) {
        if (years > 0)
            calendar.incYear();
        else
            calendar.decYear();
    }
    QCOMPARE(calendar.date(), expected);
    const int monthSignals = mode == CVCalendar::SelectYear ? 0 : qAbs(months);
    QCOMPARE(changed.count(), monthSignals + qAbs(years));
}

void TstCVCalendar::monthButtonsFollowMode()
{
    CVCalendar calendar;
    calendar.setDate(QDate(2024, 8, 17));
    calendar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&calendar));

    calendar.setSelectionMode(CVCalendar::SelectQuarter);
    QTest::mouseClick(button(calendar, "nextMonthButton"), Qt::LeftButton);
    QCOMPARE(calendar.date(), QDate(2024, 10, 1));
    QTest::mouseClick(button(calendar, "prevYearButton"), Qt::LeftButton);
    QCOMPARE(calendar.date(), QDate(2023, 10, 1));

    calendar.setSelectionMode(CVCalendar::SelectYear);
    QVERIFY(!button(calendar, "prevMonthButton")->isEnabled());
    QVERIFY(!button(calendar, "nextMonthButton")->isEnabled());
    QTest::keyClick(&calendar, Qt::Key_PageDown);
    QCOMPARE(calendar.date(), QDate(2023, 1, 1));
    QTest::mouseClick(button(calendar, "nextYearButton"), Qt::LeftButton);
    QCOMPARE(calendar.date(), QDate(2024, 1, 1));

    QSignalSpy changed(&calendar, SIGNAL(dateChanged(QDate)));
    calendar.setSelectionMode(CVCalendar::SelectDay);
    QVERIFY(button(calendar, "prevMonthButton")->isEnabled());
    QVERIFY(button(calendar, "nextMonthButton")->isEnabled());
    QCOMPARE(changed.count(), 0);
    QTest::mouseClick(button(calendar, "prevMonthButton"), Qt::LeftButton);
    QCOMPARE(calendar.date(), QDate(2023, 12, 1));
}

void TstCVCalendar::setDateAlwaysEmits()
{
    CVCalendar calendar;
    calendar.setDate(QDate(2024, 3, 3));
    QSignalSpy changed(&calendar, SIGNAL(dateChanged(QDate)));
    calendar.setDate(QDate(2024, 3, 3));
    QCOMPARE(changed.count(), 1);
}

void TstCVCalendar::keys_data()
{
    QTest::addColumn<CVCalendar::SelectionMode>("mode");
    QTest::addColumn<int>("key");
    QTest::addColumn<QDate>("expected");
    QTest::addColumn<bool>("accepted");

    // Every row starts on 2024-01-01, a Monday, the first day of every interval.
    QTest::newRow("day left") << CVCalendar::SelectDay << int(Qt::Key_Left)
                              << QDate(2023, 12, 31) << true;
    QTest::newRow("day right") << CVCalendar::SelectDay << int(Qt::Key_Right)
                               << QDate(2024, 1, 2) << true;
    QTest::newRow("day up") << CVCalendar::SelectDay << int(Qt::Key_Up) << QDate(2023, 12, 25)
                            << true;
    QTest::newRow("week left passed on") << CVCalendar::SelectWeek << int(Qt::Key_Left)
                                         << QDate(2024, 1, 1) << false;
    QTest::newRow("week right passed on") << CVCalendar::SelectWeek << int(Qt::Key_Right)
                                          << QDate(2024, 1, 1) << false;
    QTest::newRow("week down") << CVCalendar::SelectWeek << int(Qt::Key_Down)
                               << QDate(2024, 1, 8) << true;
    QTest::newRow("week up") << CVCalendar::SelectWeek << int(Qt::Key_Up) << QDate(2023, 12, 25)
                             << true;
    QTest::newRow("month up passed on") << CVCalendar::SelectMonth << int(Qt::Key_Up)
                                        << QDate(2024, 1, 1) << false;
    QTest::newRow("month page down") << CVCalendar::SelectMonth << int(Qt::Key_PageDown)
                                     << QDate(2024, 2, 1) << true;
    QTest::newRow("quarter page up") << CVCalendar::SelectQuarter << int(Qt::Key_PageUp)
                                     << QDate(2023, 10, 1) << true;
    QTest::newRow("year page down does nothing") << CVCalendar::SelectYear
                                                 << int(Qt::Key_PageDown) << QDate(2024, 1, 1)
                                                 << true;
    QTest::newRow("other key kept") << CVCalendar::SelectDay << int(Qt::Key_A)
                                    << QDate(2024, 1, 1) << true;
}

void TstCVCalendar::keys()
{
    QFETCH(CVCalendar::SelectionMode, mode);
    QFETCH(int, key);
    QFETCH(QDate, expected);
    QFETCH(bool, accepted);

    CVCalendar calendar;
    calendar.setDate(QDate(2024, 1, 1));
    calendar.setSelectionMode(mode);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    press.ignore();
    QApplication::sendEvent(&calendar, &press);
    QCOMPARE(calendar.date(), expected);
    QCOMPARE(press.isAccepted(), accepted);
}

void TstCVCalendar::returnConfirms()
{
    CVCalendar calendar;
    calendar.setDate(QDate(2024, 5, 6));
    QSignalSpy selected(&calendar, SIGNAL(dateSelected(QDate)));
    QTest::keyClick(&calendar, Qt::Key_Return);
    QTest::keyClick(&calendar, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(selected.count(), 2);
    QCOMPARE(selected.first().first().toDate(), QDate(2024, 5, 6));
}

void TstCVCalendar::clickCell_data()
{
    QTest::addColumn<CVCalendar::SelectionMode>("mode");
    QTest::addColumn<QDate>("shown");
    QTest::addColumn<int>("cell");
    QTest::addColumn<QDate>("expected");

    // July 2024 starts on a Monday: its 1st fills the first cell, August the last rows.
    QTest::newRow("month starting on Monday, first cell") << CVCalendar::SelectDay
                                                          << QDate(2024, 7, 20) << 0
                                                          << QDate(2024, 7, 1);
    QTest::newRow("month starting on Monday, last cell") << CVCalendar::SelectDay
                                                         << QDate(2024, 7, 20) << 41
                                                         << QDate(2024, 8, 11);
    QTest::newRow("day of the previous month") << CVCalendar::SelectDay << QDate(2024, 12, 10)
                                               << 0 << QDate(2024, 11, 25);
    QTest::newRow("week of the last Sunday") << CVCalendar::SelectWeek << QDate(2024, 3, 10)
                                             << 6 << QDate(2024, 2, 26);
    QTest::newRow("week across new year") << CVCalendar::SelectWeek << QDate(2025, 1, 15)
                                          << 3 << QDate(2024, 12, 30);
}

void TstCVCalendar::clickCell()
{
    QFETCH(CVCalendar::SelectionMode, mode);
    QFETCH(QDate, shown);
    QFETCH(int, cell);
    QFETCH(QDate, expected);

    CVCalendar calendar;
    calendar.setDate(shown);
    calendar.setSelectionMode(mode);
    calendar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&calendar));
    calendar.repaint();

    QSignalSpy changed(&calendar, SIGNAL(dateChanged(QDate)));
    QSignalSpy selected(&calendar, SIGNAL(dateSelected(QDate)));
    clickAt(&calendar, cellCenter(calendar, cell));
    QCOMPARE(calendar.date(), expected);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().first().toDate(), expected);
}

void TstCVCalendar::clickInWeekModeShowsTheMondaysMonth()
{
    CVCalendar calendar;
    calendar.setDate(QDate(2024, 12, 10));
    calendar.setSelectionMode(CVCalendar::SelectWeek);
    calendar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&calendar));
    calendar.repaint();

    // Sunday December 1st, 2024 sits in the first row, whose Monday is November 25th.
    clickAt(&calendar, cellCenter(calendar, 6));
    QCOMPARE(calendar.date(), QDate(2024, 11, 25));
    calendar.repaint();
    // November is shown now: its grid starts on Monday October 28th.
    clickAt(&calendar, cellCenter(calendar, 0));
    QCOMPARE(calendar.date(), QDate(2024, 10, 28));
}

void TstCVCalendar::clickOutsideDayAndWeekModes()
{
    CVCalendar calendar;
    calendar.setDate(QDate(2024, 7, 20));
    calendar.setSelectionMode(CVCalendar::SelectMonth);
    calendar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&calendar));
    calendar.repaint();
    QSignalSpy selected(&calendar, SIGNAL(dateSelected(QDate)));
    clickAt(&calendar, cellCenter(calendar, 10));
    clickAt(&calendar, cellCenter(calendar, 10), Qt::RightButton);
    QCOMPARE(calendar.date(), QDate(2024, 7, 1));
    QCOMPARE(selected.count(), 0);

    calendar.setSelectionMode(CVCalendar::SelectDay);
    calendar.repaint();
    clickAt(&calendar, QPoint(2, 2));
    QCOMPARE(selected.count(), 0);
}

void TstCVCalendar::goToToday_data()
{
    QTest::addColumn<CVCalendar::SelectionMode>("mode");
    QTest::addColumn<QDate>("expected");

    const QDate today = QDate::currentDate();
    QTest::newRow("day") << CVCalendar::SelectDay << today;
    QTest::newRow("week") << CVCalendar::SelectWeek << today.addDays(1 - today.dayOfWeek());
    QTest::newRow("month") << CVCalendar::SelectMonth << QDate(today.year(), today.month(), 1);
    QTest::newRow("quarter") << CVCalendar::SelectQuarter
                             << QDate(today.year(), (today.month() - 1) / 3 * 3 + 1, 1);
    QTest::newRow("half year") << CVCalendar::SelectHalfYear
                               << QDate(today.year(), today.month() <= 6 ? 1 : 7, 1);
    QTest::newRow("year") << CVCalendar::SelectYear << QDate(today.year(), 1, 1);
}

void TstCVCalendar::goToToday()
{
    QFETCH(CVCalendar::SelectionMode, mode);
    QFETCH(QDate, expected);

    CVCalendar calendar;
    calendar.setDate(QDate(2001, 5, 5));
    calendar.setSelectionMode(mode);
    calendar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&calendar));

    runContextMenu(&calendar, QPoint(10, 10), [](QMenu *menu) {
        chooseMenuEntry(menu, QStringLiteral("Go To Today"));
    });
    QCOMPARE(calendar.date(), expected);
}

void TstCVCalendar::sizeHintIsMinimum()
{
    CVCalendar calendar;
    QCOMPARE(calendar.minimumSizeHint(), calendar.sizeHint());
    QCOMPARE(calendar.sizeHint().height(),
             8 * calendar.fontMetrics().height() + 21 + 2 * calendar.frameWidth());
}

QTEST_MAIN(TstCVCalendar)
#include "tst_cvcalendar.moc"
