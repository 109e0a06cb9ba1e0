#include "editortestenv.h"
#include "recenturlhandler.h"

#include <QSettings>
#include <QtTest>

using namespace CVReportView;

namespace {

const QString key = QStringLiteral("Reports::RecentFiles");

QUrl numbered(int n)
{
    return QUrl::fromLocalFile(QStringLiteral("/templates/t%1.rdx").arg(n));
}

QList<int> counts(const QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &arguments : spy)
        values << arguments.first().toInt();
    return values;
}

} // namespace

// The list of recent templates in the settings.
class TstRecentUrlHandler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void elevenUrlsKeepTheTenNewest();
    void knownUrlMovesToTheFront();
    void storedForm();
    void loadWithNothingStored();
    void loadStoredList();
    void emptyKeyNeverWrites();
    void destructionSaves();
    void passwordsStayOut();
    void emptyEntriesAreSkipped();
    void invalidUrlIsNotAdded();

private:
    EditorTestEnv env;
};

void TstRecentUrlHandler::initTestCase()
{
    QVERIFY(env.isValid());
}

void TstRecentUrlHandler::init()
{
    env.clearSettings();
}

void TstRecentUrlHandler::elevenUrlsKeepTheTenNewest()
{
    RecentUrlHandler recent(key);
    QSignalSpy changed(&recent, SIGNAL(changed(int)));
    for (int i = 1; i <= 11; ++i)
        recent.add(numbered(i));
    QCOMPARE(recent.urls().size(), 10);
    QCOMPARE(recent.urls().first(), numbered(11));
    QCOMPARE(recent.urls().last(), numbered(2));
    QVERIFY(!recent.urls().contains(numbered(1)));
    QCOMPARE(counts(changed), QList<int>({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10 }));
}

void TstRecentUrlHandler::knownUrlMovesToTheFront()
{
    RecentUrlHandler recent(key);
    for (int i = 1; i <= 4; ++i)
        recent.add(numbered(i));
    QSignalSpy changed(&recent, SIGNAL(changed(int)));
    recent.add(numbered(2));
    QCOMPARE(recent.urls(), QList<QUrl>({ numbered(2), numbered(4), numbered(3), numbered(1) }));
    QCOMPARE(counts(changed), QList<int>({ 4 }));
}

void TstRecentUrlHandler::storedForm()
{
    RecentUrlHandler recent(key);
    recent.add(QUrl(QStringLiteral("fserv://10.0.0.1/Custom/a.rdx")));
    recent.add(numbered(1));
    QCOMPARE(QSettings().value(key).toStringList(),
             QStringList({ "file:///templates/t1.rdx", "fserv://10.0.0.1/Custom/a.rdx" }));
    // The "::" belongs to the key: no group "Reports" holds it.
    QVERIFY(!QSettings().childGroups().contains(QStringLiteral("Reports")));
}

void TstRecentUrlHandler::loadWithNothingStored()
{
    RecentUrlHandler recent(key);
    recent.add(numbered(1));
    env.clearSettings();
    QSignalSpy changed(&recent, SIGNAL(changed(int)));
    QVERIFY(recent.load());
    QVERIFY(recent.urls().isEmpty());
    QCOMPARE(counts(changed), QList<int>({ 0 }));
}

void TstRecentUrlHandler::loadStoredList()
{
    // As stored, without limit or duplicate check; texts that are no URL are loaded as parsed.
    QStringList stored;
    for (int i = 1; i <= 12; ++i)
        stored << numbered(i).toString();
    stored << numbered(1).toString() << QStringLiteral("::not a url");
    QSettings().setValue(key, stored);
    RecentUrlHandler recent(key);
    QSignalSpy changed(&recent, SIGNAL(changed(int)));
    QVERIFY(recent.load());
    QCOMPARE(counts(changed), QList<int>({ 0 }));
    QCOMPARE(recent.urls().size(), 14);
    QCOMPARE(recent.urls().at(12), numbered(1));
    QCOMPARE(recent.urls().last(), QUrl(QStringLiteral("::not a url")));
}

void TstRecentUrlHandler::emptyKeyNeverWrites()
{
    RecentUrlHandler recent{ QString() };
    recent.add(numbered(1));
    recent.add(numbered(2));
    QVERIFY(!recent.save());
    QVERIFY(QSettings().allKeys().isEmpty());
    QSignalSpy changed(&recent, SIGNAL(changed(int)));
    QVERIFY(!recent.load());
    QCOMPARE(counts(changed), QList<int>({ 2 }));
    QCOMPARE(recent.urls().size(), 2);
}

void TstRecentUrlHandler::destructionSaves()
{
    {
        RecentUrlHandler recent(key);
        recent.add(numbered(1));
        recent.clear();
        QCOMPARE(QSettings().value(key).toStringList().size(), 1);
    }
    QVERIFY(QSettings().value(key).toStringList().isEmpty());
}

void TstRecentUrlHandler::passwordsStayOut()
{
    RecentUrlHandler recent(key);
    recent.add(QUrl(QStringLiteral("fserv://admin:secret@10.0.0.1/Custom/a.rdx?name=Lab")));
    recent.add(QUrl(QStringLiteral("fserv://admin:other@10.0.0.1/Custom/a.rdx?name=Lab")));
    QCOMPARE(recent.urls(),
             QList<QUrl>({ QUrl(QStringLiteral("fserv://admin@10.0.0.1/Custom/a.rdx?name=Lab")) }));
    QCOMPARE(QSettings().value(key).toStringList(),
             QStringList("fserv://admin@10.0.0.1/Custom/a.rdx?name=Lab"));
}

// Entries that an invalid location left as empty texts would open an empty local path.
void TstRecentUrlHandler::emptyEntriesAreSkipped()
{
    QSettings().setValue(key, QStringList{ QString(), numbered(1).toString(), QString() });
    RecentUrlHandler recent(key);
    QVERIFY(recent.load());
    QCOMPARE(recent.urls(), QList<QUrl>{ numbered(1) });
}

void TstRecentUrlHandler::invalidUrlIsNotAdded()
{
    RecentUrlHandler recent(key);
    recent.add(numbered(1));
    QSignalSpy changed(&recent, SIGNAL(changed(int)));
    // A host with a path that does not start with "/" makes the URL invalid.
    QUrl invalid(QStringLiteral("fserv://10.0.0.1"));
    invalid.setPath(QStringLiteral("Custom/a.rdx"));
    QVERIFY(!invalid.isValid());
    recent.add(invalid);
    recent.add(QUrl());
    QCOMPARE(recent.urls(), QList<QUrl>{ numbered(1) });
    QCOMPARE(QSettings().value(key).toStringList(), QStringList{ numbered(1).toString() });
    QCOMPARE(changed.count(), 0);
}

QTEST_MAIN(TstRecentUrlHandler)
#include "tst_recenturlhandler.moc"
