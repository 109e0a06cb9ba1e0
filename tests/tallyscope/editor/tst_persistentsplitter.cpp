#include "editortestenv.h"
#include "persistentsplitter.h"

#include <QLabel>
#include <QSettings>
#include <QtTest>

using namespace CVReportView;

namespace {

const QString key = QStringLiteral("Reports::EditorSplitLayout");

// An owner as the editor host builds it: two panes, then the stored layout.
struct Owner {
    explicit Owner(const QString &keyName)
        : window(new QWidget), splitter(new PersistentSplitter(keyName, Qt::Vertical, window.get()))
    {
        splitter->addWidget(new QLabel(QStringLiteral("top")));
        splitter->addWidget(new QLabel(QStringLiteral("bottom")));
        splitter->resize(200, 400);
        window->resize(200, 400);
        window->show();
        restored = splitter->restoreSettings();
    }

    std::unique_ptr<QWidget> window;
    PersistentSplitter *splitter;
    bool restored = false;
};

} // namespace

// A splitter that comes back with the sizes the user gave it.
class TstPersistentSplitter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void sizesComeBack();
    void shownSizesComeBack();
    void neverShownKeepsWhatWasStored_data();
    void neverShownKeepsWhatWasStored();
    void nothingStoredKeepsTheOwnersSizes();
    void secondPaneTakesTheStretch();
    void emptyKeyName();
    void unreadableState();

private:
    EditorTestEnv env;
};

void TstPersistentSplitter::initTestCase()
{
    QVERIFY(env.isValid());
}

void TstPersistentSplitter::init()
{
    env.clearSettings();
}

void TstPersistentSplitter::sizesComeBack()
{
    {
        Owner owner(key);
        QVERIFY(QTest::qWaitForWindowExposed(owner.window.get()));
        owner.splitter->setSizes({ 300, 100 });
    }
    QVERIFY(!QSettings().value(key).toByteArray().isEmpty());
    Owner rebuilt(key);
    QVERIFY(rebuilt.restored);
    QVERIFY(QTest::qWaitForWindowExposed(rebuilt.window.get()));
    const QList<int> sizes = rebuilt.splitter->sizes();
    QVERIFY2(sizes.at(0) > sizes.at(1), qPrintable(QStringLiteral("%1 %2").arg(sizes.at(0))
                                                           .arg(sizes.at(1))));
}

// The sizes the panes had on screen come back, not the ones the owner set before the splitter
// grew and shared out the rest.
void TstPersistentSplitter::shownSizesComeBack()
{
    QList<int> shown;
    {
        Owner owner(key);
        QVERIFY(!owner.restored);
        QVERIFY(QTest::qWaitForWindowExposed(owner.window.get()));
        owner.splitter->setStretchFactor(0, 1);
        owner.splitter->setSizes({ 300, 100 });
        owner.window->resize(200, 800);
        owner.splitter->resize(200, 800);
        shown = owner.splitter->sizes();
        QVERIFY2(shown.at(0) > 500, qPrintable(QString::number(shown.at(0))));
    }
    Owner rebuilt(key);
    QVERIFY(rebuilt.restored);
    rebuilt.window->resize(200, 800);
    rebuilt.splitter->resize(200, 800);
    QVERIFY(QTest::qWaitForWindowExposed(rebuilt.window.get()));
    QCOMPARE(rebuilt.splitter->sizes(), shown);
}

void TstPersistentSplitter::neverShownKeepsWhatWasStored_data()
{
    QTest::addColumn<bool>("storedBefore");
    QTest::newRow("nothing stored") << false;
    QTest::newRow("a split stored") << true;
}

// A splitter that was never on screen, as a view the user did not open, has no split of the
// user's to keep: what was stored stays, and with nothing stored the next start is a first.
void TstPersistentSplitter::neverShownKeepsWhatWasStored()
{
    QFETCH(bool, storedBefore);
    if (storedBefore) {
        Owner owner(key);
        QVERIFY(QTest::qWaitForWindowExposed(owner.window.get()));
        owner.splitter->setSizes({ 300, 100 });
    }
    const QVariant stored = QSettings().value(key);
    QCOMPARE(stored.isValid(), storedBefore);
    {
        QWidget window;
        auto *splitter = new PersistentSplitter(key, Qt::Vertical, &window);
        splitter->addWidget(new QLabel(QStringLiteral("top")));
        splitter->addWidget(new QLabel(QStringLiteral("bottom")));
        QCOMPARE(splitter->restoreSettings(), storedBefore);
        splitter->setSizes({ 50, 350 });
        QVERIFY(!splitter->saveSettings());
    }
    QCOMPARE(QSettings().value(key), stored);
}

void TstPersistentSplitter::nothingStoredKeepsTheOwnersSizes()
{
    Owner owner(key);
    QVERIFY(!owner.restored);
    QCOMPARE(owner.splitter->count(), 2);
}

void TstPersistentSplitter::secondPaneTakesTheStretch()
{
    Owner owner(key);
    QVERIFY(QTest::qWaitForWindowExposed(owner.window.get()));
    const QList<int> before = owner.splitter->sizes();
    owner.splitter->resize(200, 600);
    const QList<int> after = owner.splitter->sizes();
    QCOMPARE(after.at(0), before.at(0));
    QVERIFY(after.at(1) > before.at(1));
}

void TstPersistentSplitter::emptyKeyName()
{
    QTest::ignoreMessage(QtWarningMsg, "No stored settings for splitter with keyname: \"\"");
    Owner owner{ QString() };
    QVERIFY(!owner.restored);
    QVERIFY(!owner.splitter->saveSettings());
    owner.window.reset();
    QVERIFY(QSettings().allKeys().isEmpty());
}

void TstPersistentSplitter::unreadableState()
{
    QSettings().setValue(key, QByteArray("not a splitter state"));
    Owner owner(key);
    QVERIFY(!owner.restored);
    QVERIFY(owner.splitter->saveSettings());
    QVERIFY(QSettings().value(key).toByteArray() != QByteArray("not a splitter state"));
}

QTEST_MAIN(TstPersistentSplitter)
#include "tst_persistentsplitter.moc"
