#include "ipcserializer.h"
#include "tasktracker.h"

#include <QtTest>

#include <functional>

using CVDataFetcher::TaskTracker;

namespace {

// What the tracker wrote, without the document around it.
QString body(const QString &document)
{
    const QString open = QStringLiteral("<cvipc version=\"1.1\">");
    const int start = document.indexOf(open) + open.size();
    return document.mid(start, document.lastIndexOf(QLatin1String("</cvipc>")) - start);
}

} // namespace

using Steps = std::function<QList<int>(TaskTracker &)>;
Q_DECLARE_METATYPE(Steps)

class tst_TaskTracker : public QObject
{
    Q_OBJECT

private slots:
    void ids_data();
    void ids();
    void disabledDropsTaskTrafficOnly();
};

void tst_TaskTracker::ids_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QList<int>>("results");
    QTest::addColumn<QString>("stream");

    QTest::newRow("nothing registered, two tasks") << Steps([](TaskTracker &t) {
        return QList<int>{ t.createTask("a", 0), t.createTask("b", 0) };
    }) << QList<int>{ 0, 1 }
       << "<taskcreate id=\"0\" parentid=\"0\"/><tasktitle id=\"0\" text=\"a\"/>"
          "<taskcreate id=\"1\" parentid=\"0\"/><tasktitle id=\"1\" text=\"b\"/>";

    QTest::newRow("register 3, 5, 4 then create") << Steps([](TaskTracker &t) {
        return QList<int>{ t.registerTask(3), t.registerTask(5), t.registerTask(4),
                           t.createTask("sub", 5) };
    }) << QList<int>{ 1, 1, 0, 6 }
       << "<warning id=\"4\" text=\"Failed to register task 4: ID already in use.\"/>"
          "<taskcreate id=\"6\" parentid=\"5\"/><tasktitle id=\"6\" text=\"sub\"/>";

    QTest::newRow("register the same id twice") << Steps([](TaskTracker &t) {
        return QList<int>{ t.registerTask(2), t.registerTask(2) };
    }) << QList<int>{ 1, 0 }
       << "<warning id=\"2\" text=\"Failed to register task 2: ID already in use.\"/>";

    QTest::newRow("register -7") << Steps([](TaskTracker &t) {
        return QList<int>{ t.registerTask(-7) };
    }) << QList<int>{ 0 } << "<warning id=\"-7\" text=\"Failed to register task -7: ID is invalid.\"/>";

    QTest::newRow("create with parent -1") << Steps([](TaskTracker &t) {
        return QList<int>{ t.createTask("orphan", -1) };
    }) << QList<int>{ 0 }
       << "<warning id=\"-1\" text=\"Failed to create task orphan, invalid parent id: -1\"/>"
          "<taskcreate id=\"0\" parentid=\"0\"/><tasktitle id=\"0\" text=\"orphan\"/>";

    QTest::newRow("task reports") << Steps([](TaskTracker &t) {
        CV::ProgressStatus status;
        status.value = 50;
        t.taskProgress(1, status);
        t.taskTime(1, 20);
        t.taskRows(1, 30);
        t.taskRate(1, 40);
        t.taskText(1, "Running");
        return QList<int>();
    }) << QList<int>()
       << "<progress id=\"1\" min=\"0\" value=\"50\" max=\"100\"/><time id=\"1\" value=\"20\"/>"
          "<rows id=\"1\" value=\"30\"/><rate id=\"1\" value=\"40\"/>"
          "<text id=\"1\" value=\"Running\"/>";
}

void tst_TaskTracker::ids()
{
    QFETCH(Steps, steps);
    QFETCH(QList<int>, results);
    QFETCH(QString, stream);

    QString document;
    QList<int> got;
    {
        CV::IPCSerializer serializer(&document);
        TaskTracker tracker(&serializer);
        got = steps(tracker);
    }
    QCOMPARE(got, results);
    QCOMPARE(body(document), stream);
}

void tst_TaskTracker::disabledDropsTaskTrafficOnly()
{
    QString document;
    {
        CV::IPCSerializer serializer(&document);
        TaskTracker tracker(&serializer);
        tracker.setEnabled(false);
        QCOMPARE(tracker.createTask(QStringLiteral("t"), 0), -1);
        QCOMPARE(tracker.registerTask(-3), false);
        QCOMPARE(tracker.registerTask(4), false);
        tracker.taskText(1, QStringLiteral("dropped"));
        tracker.taskProgress(1, CV::ProgressStatus());
        tracker.taskTime(1, 1);
        tracker.taskRows(1, 1);
        tracker.taskRate(1, 1);
        tracker.error(QStringLiteral("e"), 2);
        tracker.warning(QStringLiteral("w"), 3);
        tracker.verbose(QStringLiteral("v"), -1);
        tracker.debug(QStringLiteral("d"));
        // Nothing registered while disabled: ids start at 0 once reporting is back.
        tracker.setEnabled(true);
        QCOMPARE(tracker.createTask(QStringLiteral("t"), 0), 0);
    }
    QCOMPARE(body(document),
             QStringLiteral("<error id=\"2\" text=\"e\"/><warning id=\"3\" text=\"w\"/>"
                            "<verbose id=\"-1\" text=\"v\"/><debug text=\"d\"/>"
                            "<taskcreate id=\"0\" parentid=\"0\"/>"
                            "<tasktitle id=\"0\" text=\"t\"/>"));
}

QTEST_GUILESS_MAIN(tst_TaskTracker)
#include "tst_tasktracker.moc"
