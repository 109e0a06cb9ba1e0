#include "cvsearchbar.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

class TstCVSearchBar : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void typingSearchesOnceAfterThePause();
    void setTextSearchesToo();
    void insertTextReplacesSelection();
    void notFoundState();
    void foundAgainRestoresButtons();
    void nextAndPreviousKeys_data();
    void nextAndPreviousKeys();
    void returnIsForwarded();
    void escapeHides();
    void hideAlwaysReportsHidden();

private:
    QLineEdit *lineEdit() const { return m_bar->findChild<QLineEdit *>(); }
    QToolButton *toolButton(const QString &text) const;

    QWidget *m_window = nullptr;
    CVSearchBar *m_bar = nullptr;
};

void TstCVSearchBar::init()
{
    m_window = new QWidget;
    QVBoxLayout *layout = new QVBoxLayout(m_window);
    layout->addStretch();
    m_bar = new CVSearchBar(m_window);
    layout->addWidget(m_bar);
    m_window->resize(400, 100);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_bar->setFocus();
}

void TstCVSearchBar::cleanup()
{
    delete m_window;
}

QToolButton *TstCVSearchBar::toolButton(const QString &text) const
{
    for (QToolButton *button : m_bar->findChildren<QToolButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

void TstCVSearchBar::typingSearchesOnceAfterThePause()
{
    QSignalSpy search(m_bar, SIGNAL(startSearch(QString)));
    QTest::keyClicks(lineEdit(), QStringLiteral("abc"));
    QCOMPARE(search.count(), 0);
    QTRY_COMPARE(search.count(), 1);
    QCOMPARE(search.first().first().toString(), QStringLiteral("abc"));
    QTest::qWait(400);
    QCOMPARE(search.count(), 1);
    QCOMPARE(m_bar->text(), QStringLiteral("abc"));
}

void TstCVSearchBar::setTextSearchesToo()
{
    QSignalSpy search(m_bar, SIGNAL(startSearch(QString)));
    m_bar->setText(QStringLiteral("x"));
    m_bar->setText(QStringLiteral("xy"));
    QTRY_COMPARE(search.count(), 1);
    QCOMPARE(search.first().first().toString(), QStringLiteral("xy"));
}

void TstCVSearchBar::insertTextReplacesSelection()
{
    m_bar->setText(QStringLiteral("hello world"));
    lineEdit()->setSelection(0, 5);
    m_bar->insertText(QStringLiteral("J"));
    QCOMPARE(m_bar->text(), QStringLiteral("J world"));
    m_bar->insertText(QStringLiteral("o"));
    QCOMPARE(m_bar->text(), QStringLiteral("Jo world"));
}

void TstCVSearchBar::notFoundState()
{
    QSignalSpy next(m_bar, SIGNAL(nextSearchResult()));
    QSignalSpy previous(m_bar, SIGNAL(previousSearchResult()));
    m_bar->setNotFound(true);

    const QPalette pal = lineEdit()->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QCOMPARE(pal.color(group, QPalette::Base), QColor(Qt::red));
        QCOMPARE(pal.color(group, QPalette::Text), QColor(Qt::black));
    }
    QStackedLayout *pages = m_bar->findChild<QStackedLayout *>();
    QCOMPARE(pages->currentIndex(), 1);
    QLabel *note = qobject_cast<QLabel *>(pages->currentWidget());
    QVERIFY(note);
    QVERIFY(note->text().contains(QStringLiteral("Not found")));
    QVERIFY(note->text().contains(QStringLiteral(":/images/16x16/warning.png")));
    QVERIFY(!toolButton(QStringLiteral("Next"))->isEnabled());
    QVERIFY(!toolButton(QStringLiteral("Previous"))->isEnabled());

    QTest::keyClick(lineEdit(), Qt::Key_F3);
    QTest::keyClick(lineEdit(), Qt::Key_F3, Qt::ShiftModifier);
    QTest::qWait(300);
    QCOMPARE(next.count(), 0);
    QCOMPARE(previous.count(), 0);
    QTest::keyClick(lineEdit(), Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(next.count(), 1);
}

void TstCVSearchBar::foundAgainRestoresButtons()
{
    m_bar->setNotFound(true);
    m_bar->setNotFound(false);
    QCOMPARE(lineEdit()->palette().color(QPalette::Base), m_bar->palette().color(QPalette::Base));
    QCOMPARE(m_bar->findChild<QStackedLayout *>()->currentIndex(), 0);
    QVERIFY(toolButton(QStringLiteral("Next"))->isEnabled());
    QVERIFY(toolButton(QStringLiteral("Previous"))->isEnabled());
}

void TstCVSearchBar::nextAndPreviousKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("nextCount");
    QTest::addColumn<int>("previousCount");

    QTest::newRow("F3") << int(Qt::Key_F3) << int(Qt::NoModifier) << 1 << 0;
    QTest::newRow("Ctrl+G") << int(Qt::Key_G) << int(Qt::ControlModifier) << 1 << 0;
    QTest::newRow("Shift+F3") << int(Qt::Key_F3) << int(Qt::ShiftModifier) << 0 << 1;
}

void TstCVSearchBar::nextAndPreviousKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, nextCount);
    QFETCH(int, previousCount);

    QSignalSpy next(m_bar, SIGNAL(nextSearchResult()));
    QSignalSpy previous(m_bar, SIGNAL(previousSearchResult()));
    QTest::keyClick(lineEdit(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // A button's shortcut clicks it with an animation, so its signal comes a little later.
    QTRY_COMPARE(next.count(), nextCount);
    QTRY_COMPARE(previous.count(), previousCount);
}

void TstCVSearchBar::returnIsForwarded()
{
    QSignalSpy returned(m_bar, SIGNAL(returnPressed()));
    QTest::keyClick(lineEdit(), Qt::Key_Return);
    QCOMPARE(returned.count(), 1);
}

void TstCVSearchBar::escapeHides()
{
    QSignalSpy hidden(m_bar, SIGNAL(hidden()));
    QTest::keyClick(lineEdit(), Qt::Key_Escape);
    QCOMPARE(hidden.count(), 1);
    QVERIFY(m_bar->isHidden());
}

void TstCVSearchBar::hideAlwaysReportsHidden()
{
    QSignalSpy hidden(m_bar, SIGNAL(hidden()));
    QToolButton *close = m_bar->findChildren<QToolButton *>().first();
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(m_bar->isHidden());
    m_bar->hide();
    QCOMPARE(hidden.count(), 2);
}

QTEST_MAIN(TstCVSearchBar)
#include "tst_cvsearchbar.moc"
