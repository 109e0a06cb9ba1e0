#include "cvhidebar.h"
#include "cvhidebarhandle.h"
#include "testinput.h"

#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A widget of a known height for the bar to open and close.
QWidget *makeContent()
{
    QLabel *label = new QLabel(QStringLiteral("Advanced settings"));
    label->setFixedHeight(80);
    return label;
}

} // namespace

class TstCVHideBar : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void withoutWidgetOnlyTheTitle();
    void toggleWithoutWidgetIsIgnored();
    void immediateChangesWhileHidden();
    void clickOpensAnimated();
    void clickDuringAnimationIsIgnored();
    void closeHidesAtOnceAndShrinks();
    void keys_data();
    void keys();
    void secondWidgetIsIgnored();

private:
    void showBar();
    void waitUntilSettled();

    QWidget *m_window = nullptr;
    CVHideBar *m_bar = nullptr;
};

void TstCVHideBar::init()
{
    m_window = new QWidget;
    QVBoxLayout *layout = new QVBoxLayout(m_window);
    m_bar = new CVHideBar(QStringLiteral("Advanced options"), m_window);
    layout->addWidget(m_bar);
    layout->addStretch();
    m_window->resize(300, 300);
}

void TstCVHideBar::cleanup()
{
    delete m_window;
}

void TstCVHideBar::showBar()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TstCVHideBar::waitUntilSettled()
{
    QTRY_VERIFY(m_bar->handle()->angle() == 0 || m_bar->handle()->angle() == 90);
    QTest::qWait(150);
}

void TstCVHideBar::withoutWidgetOnlyTheTitle()
{
    showBar();
    QVERIFY(!m_bar->isWidgetVisible());
    QCOMPARE(m_bar->height(), m_bar->handle()->sizeHint().height());
    QCOMPARE(m_bar->handle()->title(), QStringLiteral("Advanced options"));
}

void TstCVHideBar::toggleWithoutWidgetIsIgnored()
{
    showBar();
    QSignalSpy state(m_bar->handle(), SIGNAL(stateChanged(bool)));
    clickAt(m_bar->handle(), QPoint(5, 5));
    m_bar->toggleWidgetVisible();
    m_bar->setWidgetVisible(true);
    QCOMPARE(state.count(), 0);
    QVERIFY(!m_bar->isWidgetVisible());
    QCOMPARE(m_bar->handle()->angle(), 0);
    m_bar->repaint();
}

void TstCVHideBar::immediateChangesWhileHidden()
{
    m_bar->setWidget(makeContent());
    QSignalSpy state(m_bar->handle(), SIGNAL(stateChanged(bool)));
    m_bar->setWidgetVisible(false);
    QCOMPARE(state.count(), 0);

    m_bar->setWidgetVisible(true);
    QCOMPARE(state.count(), 1);
    QVERIFY(m_bar->isWidgetVisible());
    QCOMPARE(m_bar->handle()->angle(), 90);
    QVERIFY(!m_bar->widget()->isHidden());

    showBar();
    QCOMPARE(m_bar->height(), 80 + m_bar->handle()->height() + 1);
    QVERIFY(m_bar->widget()->isVisible());

    m_window->hide();
    m_bar->setWidgetVisible(false);
    QCOMPARE(m_bar->handle()->angle(), 0);
    QVERIFY(m_bar->widget()->isHidden());
    showBar();
    QCOMPARE(m_bar->height(), m_bar->handle()->sizeHint().height());
}

void TstCVHideBar::clickOpensAnimated()
{
    m_bar->setWidget(makeContent());
    showBar();
    QWidget *content = m_bar->widget();
    QVERIFY(content->isHidden());
    const int collapsed = m_bar->height();

    clickAt(m_bar->handle(), QPoint(5, 5));
    QVERIFY(m_bar->isWidgetVisible());
    // The triangle turns in steps and the widget appears only with the last frame.
    QVERIFY(m_bar->handle()->angle() < 90);
    QVERIFY(!content->isVisible());
    QTRY_VERIFY(m_bar->height() > collapsed && m_bar->height() < collapsed + 80);
    QTRY_COMPARE(m_bar->handle()->angle(), 90);
    QTRY_VERIFY(content->isVisible());
    QTRY_COMPARE(m_bar->height(), 80 + m_bar->handle()->height() + 1);
    QCOMPARE(content->geometry(), QRect(0, m_bar->handle()->sizeHint().height(), m_bar->width(),
                                        80));
}

void TstCVHideBar::clickDuringAnimationIsIgnored()
{
    m_bar->setWidget(makeContent());
    showBar();
    clickAt(m_bar->handle(), QPoint(5, 5));
    clickAt(m_bar->handle(), QPoint(5, 5));
    QVERIFY(m_bar->isWidgetVisible());
    QTRY_VERIFY(m_bar->widget()->isVisible());
    waitUntilSettled();
    QCOMPARE(m_bar->handle()->angle(), 90);
}

void TstCVHideBar::closeHidesAtOnceAndShrinks()
{
    m_bar->setWidget(makeContent());
    m_bar->setWidgetVisible(true);
    showBar();
    QVERIFY(m_bar->widget()->isVisible());

    m_bar->setWidgetVisible(false);
    QVERIFY(!m_bar->isWidgetVisible());
    QTRY_VERIFY(!m_bar->widget()->isVisible());
    QTRY_COMPARE(m_bar->height(), m_bar->handle()->sizeHint().height());
    QTRY_COMPARE(m_bar->handle()->angle(), 0);
}

void TstCVHideBar::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("toggles");

    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << true;
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false;
    QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier) << false;
}

void TstCVHideBar::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, toggles);

    m_bar->setWidget(makeContent());
    showBar();
    QCOMPARE(m_bar->handle()->focusPolicy(), Qt::TabFocus);
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QApplication::sendEvent(m_bar->handle(), &press);
    QCOMPARE(press.isAccepted(), toggles);
    QCOMPARE(m_bar->isWidgetVisible(), toggles);
    waitUntilSettled();
}

void TstCVHideBar::secondWidgetIsIgnored()
{
    QWidget *first = makeContent();
    QWidget *second = makeContent();
    m_bar->setWidget(first);
    m_bar->setWidget(second);
    QCOMPARE(m_bar->widget(), first);
    QCOMPARE(first->parentWidget(), m_bar);
    QVERIFY(second->parentWidget() == nullptr);
    delete second;
}

QTEST_MAIN(TstCVHideBar)
#include "tst_cvhidebar.moc"
