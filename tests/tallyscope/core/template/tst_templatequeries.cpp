#include "fakefetchers.h"
#include "fetchershell.h"
#include "tasktreemodel.h"
#include "template.h"
#include "templatetesting.h"

#include <QScriptEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using CVReportView::FetcherShell;
using CVReportView::Log;
using CVReportView::TaskTreeModel;
using CVReportView::Template;

namespace {

QString column(const QModelIndex &task, int field)
{
    return task.sibling(task.row(), field).data().toString();
}

} // namespace

class tst_TemplateQueries : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void rowsDriveVariablesSourcesAndQueries();
    void withoutSources();
    void canceledBeforeTheQueries();

private:
    QTemporaryDir home;
    QTemporaryDir dir;
    FakeFetchers fakes;
};

void tst_TemplateQueries::initTestCase()
{
    QVERIFY(useTestHome(home.path()));
    QVERIFY(writeFile(dir.filePath("setup.sql"),
                      "CREATE TABLE hosts (name, bytes);\n"
                      "INSERT INTO hosts VALUES ('web', 7);\n"
                      "INSERT INTO hosts VALUES ('O''Brien', 5);\n"
                      "CREATE TABLE seen (label, doubled);\n"));
    // Notes the path of the source it was given.
    QVERIFY(fakes.add(15, 1,
                      "here=$(dirname \"$0\")\ncat > /dev/null\n"
                      "for a in \"$@\"; do case \"$a\" in --input=*) "
                      "sed -n 's/.*path=\"\\([^\"]*\\)\".*/\\1/p' \"${a#--input=}\" "
                      ">> \"$here/paths\";; esac; done\n"
                      "echo '<?xml version=\"1.0\"?><cvipc version=\"1.1\"></cvipc>'"));
    FetcherShell::setProgramDirectory(fakes.path());
}

void tst_TemplateQueries::cleanupTestCase()
{
    FetcherShell::setProgramDirectory(QString());
}

void tst_TemplateQueries::rowsDriveVariablesSourcesAndQueries()
{
    TaskTreeModel model;
    Template tpl(&model);
    MessageLog messages(&tpl);
    QSignalSpy finished(&tpl, &Template::finishedLoading);
    QVERIFY(tpl.load(
        "<corvanetemplate><files><file path=\"setup.sql\"/></files>"
        "<logins><login id=\"l\" username=\"u\" password=\"p\"/></logins>"
        "<servers><server id=\"a\" address=\"h\" login=\"l\" version=\"15.1\"/></servers>"
        "<sources>"
        "<query id=\"hosts\" query=\"SELECT name, bytes FROM hosts ORDER BY name DESC; "
        "SELECT 'last', 0\">"
        "<variable id=\"label\" value=\"result[0] + ':' + result[1]\"/>"
        "<variable id=\"bytes\" value=\"result[1]\"/>"
        "<variable id=\"doubled\" value=\"$bytes * 2\"/>"
        "<variable id=\"bad\" value=\"noSuchFunction()\"/>"
        "<source id=\"per_host\" server=\"a\" path=\"/Sales?Group/$label?Host/\"/>"
        "<query id=\"inner\" query=\"INSERT INTO seen VALUES ('$(label)', $doubled)\"/>"
        "<chart/></query>"
        "<query id=\"none\" query=\"SELECT 1 WHERE 0\"><variable id=\"never\" value=\"1\"/>"
        "</query>"
        "<query id=\"empty\"/>"
        "</sources><book/></corvanetemplate>",
        QUrl::fromLocalFile(dir.filePath("queries.rdx")), {}, false));
    QVERIFY(finished.wait(eventTimeout));

    const QString db = dir.filePath("queries.sqlite");
    QCOMPARE(sqlite3(db, "SELECT label || '|' || doubled FROM seen ORDER BY rowid"),
             QString("web:7|14\nO'Brien:5|10\nlast:0|0"));
    QCOMPARE(fakes.read("paths"),
             QByteArray("/Sales?Group/web:7?Host/\n/Sales?Group/O'Brien:5?Host/\n"
                        "/Sales?Group/last:0?Host/\n"));
    QCOMPARE(tpl.inlineSourceTables, QStringList("per_host"));
    QCOMPARE(messages.texts(Log::Error).count("Skipping unknown element chart."), 3);
    QVERIFY(tpl.substituteVariables("$bad").startsWith("ReferenceError"));
    QVERIFY(!tpl.variables.contains("never"));
    QCOMPARE(tpl.scriptEngine->globalObject().property("result").property(0).toString(),
             QString("last"));
    QVERIFY(messages.contains("Parsing variable \"doubled\", value \"$bytes * 2\"."));

    // After the files row the sources row, with the three queries, the inner rows below the
    // first.
    const QModelIndex sources = model.index(1, 0);
    QCOMPARE(column(sources, CV::TaskFieldStatus), model.doneText);
    const QModelIndex hosts = model.index(0, 0, sources);
    QCOMPARE(column(hosts, CV::TaskFieldTitle), QString("Load query hosts"));
    QCOMPARE(model.rowCount(hosts), 2);
    QCOMPARE(column(model.index(1, 0, hosts), CV::TaskFieldStatus), model.doneText);
    for (int row = 0; row < 3; ++row) {
        const QModelIndex query = model.index(row, 0, sources);
        QCOMPARE(column(query, CV::TaskFieldStatus), model.doneText);
        QCOMPARE(query.sibling(row, CV::TaskFieldProgress).data().value<CV::ProgressStatus>(),
                 (CV::ProgressStatus{ 0, 1, 1 }));
    }
    QCOMPARE(tpl.status, Template::StatusFinished);
    QVERIFY(tpl.dataAvailable);
}

void tst_TemplateQueries::withoutSources()
{
    ProgramLog programLog;
    TaskTreeModel model;
    Template tpl(&model);
    QSignalSpy finished(&tpl, &Template::finishedLoading);
    QVERIFY(tpl.load("<corvanetemplate><book/></corvanetemplate>",
                     QUrl::fromLocalFile(dir.filePath("plain.rdx")), {}, false));
    QVERIFY(finished.wait(eventTimeout));
    QVERIFY(programLog.text().contains("Loading dynamic sources."));
    QVERIFY(tpl.executeQuery("SELECT 1", QString(), QSourceLocation()));
}

void tst_TemplateQueries::canceledBeforeTheQueries()
{
    TaskTreeModel model;
    Template tpl(&model);
    QSignalSpy finished(&tpl, &Template::finishedLoading);
    QVERIFY(tpl.load("<corvanetemplate><sources><query id=\"q\" query=\"CREATE TABLE ran (x)\"/>"
                     "</sources><book><page/></book></corvanetemplate>",
                     QUrl::fromLocalFile(dir.filePath("canceled.rdx")), {}, false));
    tpl.cancel();
    QVERIFY(finished.wait(eventTimeout));
    QCOMPARE(sqlite3(dir.filePath("canceled.sqlite"), "SELECT count(*) FROM sqlite_master "
                                                       "WHERE name = 'ran'"),
             QString("0"));
    QVERIFY(finished.first().first().value<QList<CVReportView::TemplatePage *>>().isEmpty());
    QCOMPARE(column(tpl.bookTask, CV::TaskFieldStatus), QString("Canceled"));
}

QTEST_MAIN(tst_TemplateQueries)
#include "tst_templatequeries.moc"
