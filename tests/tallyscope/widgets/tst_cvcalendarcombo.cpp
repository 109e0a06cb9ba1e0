#include "cvcalendar.h"
#include "cvcalendarcombo.h"
#include "testinput.h"

#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

QToolButton *button(CVCalendar *calendar, const char *name)
{
    return calendar->findChild<QToolButton *>(QLatin1String(name));
}

} // namespace

class TstCVCalendarCombo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void showsTheDateInIsoForm();
    void setDateEmitsOnlyTheCalendarsSignal();
    void pressOpensPopupBelowTheButton();
    void escapeKeepsTheNavigatedDate();
    void closingWithoutChangeEmitsNothing();
    void choosingADayCloses_data();
    void choosingADayCloses();
    void clickOnComboWhileOpenClosesForGood();
    void clickElsewhereCloses();
    void calendarModeIsReachable();

private:
    void openPopup();

    QWidget *m_window = nullptr;
    CVCalendarCombo *m_combo = nullptr;
};

void TstCVCalendarCombo::init()
{
    m_window = new QWidget;
    QVBoxLayout *layout = new QVBoxLayout(m_window);
    m_combo = new CVCalendarCombo(m_window);
    layout->addWidget(m_combo);
    layout->addStretch();
    m_window->resize(300, 400);
    m_combo->setDate(QDate(2024, 3, 1));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TstCVCalendarCombo::cleanup()
{
    delete m_window;
    m_window = nullptr;
    m_combo = nullptr;
}

void TstCVCalendarCombo::openPopup()
{
    QTest::mouseClick(m_combo, Qt::LeftButton);
    QVERIFY(m_combo->calendar()->isVisible());
    m_combo->calendar()->repaint();
}

void TstCVCalendarCombo::showsTheDateInIsoForm()
{
    QCOMPARE(m_combo->text(), QStringLiteral("2024-03-01"));
    QCOMPARE(m_combo->date(), QDate(2024, 3, 1));
    QVERIFY(m_combo->sizeHint().width()
            > m_combo->fontMetrics().horizontalAdvance(QStringLiteral("XXXX-XX-XX")));
}

void TstCVCalendarCombo::setDateEmitsOnlyTheCalendarsSignal()
{
    QSignalSpy comboChanged(m_combo, SIGNAL(dateChanged(QDate)));
    QSignalSpy calendarChanged(m_combo->calendar(), SIGNAL(dateChanged(QDate)));
    m_combo->setDate(QDate(2025, 12, 31));
    QCOMPARE(m_combo->text(), QStringLiteral("2025-12-31"));
    QCOMPARE(calendarChanged.count(), 1);
    QCOMPARE(comboChanged.count(), 0);
}

void TstCVCalendarCombo::pressOpensPopupBelowTheButton()
{
    openPopup();
    CVCalendar *calendar = m_combo->calendar();
    QVERIFY(calendar->windowFlags() & Qt::Popup);
    // The offscreen platform gives even a popup a frame of 2 pixels.
    const QPoint below = m_combo->mapToGlobal(QPoint(0, m_combo->height()));
    QVERIFY((calendar->geometry().topLeft() - below).manhattanLength() <= 4);
    QCOMPARE(calendar->size(), calendar->sizeHint());
    QTRY_VERIFY(calendar->hasFocus());
}

void TstCVCalendarCombo::escapeKeepsTheNavigatedDate()
{
    QSignalSpy changed(m_combo, SIGNAL(dateChanged(QDate)));
    openPopup();
    CVCalendar *calendar = m_combo->calendar();
    QTest::mouseClick(button(calendar, "nextMonthButton"), Qt::LeftButton);
    // The text follows the navigation before the combo reports anything.
    QCOMPARE(m_combo->text(), QStringLiteral("2024-04-01"));
    QCOMPARE(changed.count(), 0);
    QTest::mouseClick(button(calendar, "nextMonthButton"), Qt::LeftButton);
    QTest::keyClick(calendar, Qt::Key_Escape);
    QVERIFY(!calendar->isVisible());
    QVERIFY(!m_combo->isDown());
    QCOMPARE(m_combo->date(), QDate(2024, 5, 1));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toDate(), QDate(2024, 5, 1));
}

void TstCVCalendarCombo::closingWithoutChangeEmitsNothing()
{
    QSignalSpy changed(m_combo, SIGNAL(dateChanged(QDate)));
    openPopup();
    CVCalendar *calendar = m_combo->calendar();
    QTest::mouseClick(button(calendar, "nextMonthButton"), Qt::LeftButton);
    QTest::mouseClick(button(calendar, "prevMonthButton"), Qt::LeftButton);
    QTest::keyClick(calendar, Qt::Key_Escape);
    QVERIFY(!calendar->isVisible());
    QCOMPARE(changed.count(), 0);
}

void TstCVCalendarCombo::choosingADayCloses_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QDate>("expected");

    QTest::newRow("Return after Right") << int(Qt::Key_Return) << QDate(2024, 3, 2);
    QTest::newRow("Enter after Right") << int(Qt::Key_Enter) << QDate(2024, 3, 2);
}

void TstCVCalendarCombo::choosingADayCloses()
{
    QFETCH(int, key);
    QFETCH(QDate, expected);

    QSignalSpy changed(m_combo, SIGNAL(dateChanged(QDate)));
    openPopup();
    CVCalendar *calendar = m_combo->calendar();
    QTest::keyClick(calendar, Qt::Key_Right);
    QTest::keyClick(calendar, Qt::Key(key));
    QVERIFY(!calendar->isVisible());
    QCOMPARE(m_combo->text(), expected.toString(Qt::ISODate));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toDate(), expected);
}

void TstCVCalendarCombo::clickOnComboWhileOpenClosesForGood()
{
    QSignalSpy changed(m_combo, SIGNAL(dateChanged(QDate)));
    openPopup();
    CVCalendar *calendar = m_combo->calendar();
    QTest::mouseClick(button(calendar, "nextYearButton"), Qt::LeftButton);

    // A press outside a popup goes to the popup, which closes; the press then reaches the
    // widget under the pointer as well.
    const QPoint onCombo = m_combo->rect().center();
    pressAt(calendar, calendar->mapFromGlobal(m_combo->mapToGlobal(onCombo)));
    QVERIFY(!calendar->isVisible());
    QCOMPARE(changed.count(), 1);
    QTest::mouseClick(m_combo, Qt::LeftButton, Qt::NoModifier, onCombo);
    QVERIFY(!calendar->isVisible());

    // The press after that opens it again.
    QTest::mouseClick(m_combo, Qt::LeftButton, Qt::NoModifier, onCombo);
    QVERIFY(calendar->isVisible());
    QTest::keyClick(calendar, Qt::Key_Escape);
}

void TstCVCalendarCombo::clickElsewhereCloses()
{
    openPopup();
    CVCalendar *calendar = m_combo->calendar();
    const QPoint elsewhere = m_window->mapToGlobal(QPoint(250, 390));
    pressAt(calendar, calendar->mapFromGlobal(elsewhere));
    QVERIFY(!calendar->isVisible());
    QTest::mouseClick(m_combo, Qt::LeftButton);
    QVERIFY(calendar->isVisible());
    QTest::keyClick(calendar, Qt::Key_Escape);
}

void TstCVCalendarCombo::calendarModeIsReachable()
{
    m_combo->calendar()->setSelectionMode(CVCalendar::SelectQuarter);
    QCOMPARE(m_combo->date(), QDate(2024, 1, 1));
    QCOMPARE(m_combo->text(), QStringLiteral("2024-01-01"));
}

QTEST_MAIN(TstCVCalendarCombo)
#include "tst_cvcalendarcombo.moc"
