#include "tasktreemodel.h"
#include "template.h"
#include "templatetesting.h"

#include <QScriptEngine>
#include <QTemporaryDir>
#include <QtTest>

using CVReportView::Log;
using CVReportView::Template;

// HOME points at a directory of the test: ~/.Valmora/templates is the first of the paths.
class tst_TemplateScript : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void globals();
    void consoleLog_data();
    void consoleLog();
    void consoleLogOfAnIncludedScript();
    void errorLine();
    void includeRunsInCallerScope();
    void includeFailures_data();
    void includeFailures();
    void includeOfARemoteTemplateStaysInside_data();
    void includeOfARemoteTemplateStaysInside();
    void globalsLastOneRun();

private:
    // Loads a template made of the script elements; the run stops before its continuation.
    bool run(Template *tpl, const QString &scripts, const QUrl &url = QUrl());

    QString userTemplates() const { return home.path() + "/.Valmora/templates"; }
    QUrl templateUrl() const { return QUrl::fromLocalFile(dir.filePath("t.rdx")); }

    QTemporaryDir home;
    QTemporaryDir dir;
    CVReportView::TaskTreeModel model;
};

void tst_TemplateScript::initTestCase()
{
    QVERIFY(useTestHome(home.path()));
    QVERIFY(writeFile(userTemplates() + "/lib.js", "function twice(x) { return 2 * x; }\n"
                                                   "var fromLib = twice(21);\n"));
    QVERIFY(writeFile(userTemplates() + "/broken.js", "var ok = 1;\nfunction (\n"));
    QVERIFY(writeFile(dir.filePath("mine.js"), "var mine = 'here';\n"));
}

bool tst_TemplateScript::run(Template *tpl, const QString &scripts, const QUrl &url)
{
    return tpl->load("<corvanetemplate>" + scripts + "</corvanetemplate>",
                     url.isEmpty() ? templateUrl() : url, {}, false);
}

void tst_TemplateScript::globals()
{
    Template tpl(&model);
    QVERIFY(run(&tpl, QString()));
    QScriptValue global = tpl.scriptEngine->globalObject();
    QVERIFY(global.property("console").property("log").isFunction());
    QVERIFY(global.property("include").isFunction());
    QCOMPARE(qscriptvalue_cast<QStringList>(global.property("paths")),
             QStringList({ userTemplates(), QCoreApplication::applicationDirPath() }));
    QCOMPARE(tpl.scriptEngine->parent(), &tpl);
}

void tst_TemplateScript::consoleLog_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("text");
    QTest::newRow("three arguments") << "console.log('a', 1, true);" << "a 1 true";
    QTest::newRow("no argument") << "console.log();" << "";
}

void tst_TemplateScript::consoleLog()
{
    QFETCH(QString, call);
    QFETCH(QString, text);
    Template tpl(&model);
    MessageLog messages(&tpl);
    QVERIFY(run(&tpl, "\n<javascript>\nvar x;\n" + call + "</javascript>"));
    const MessageLog::Message *message = messages.find(text);
    QVERIFY(message);
    QCOMPARE(message->level, Log::Verbose);
    QCOMPARE(message->location.line(), qint64(4));
    QCOMPARE(message->location.uri(), templateUrl());
}

// A script brought in by <include> counts in the lines of its own file.
void tst_TemplateScript::consoleLogOfAnIncludedScript()
{
    QVERIFY(writeFile(dir.filePath("logging.xml"),
                      "<corvanetemplate>\n<!-- a script of its own -->\n<javascript>\nvar y;\n"
                      "console.log('from the include');</javascript></corvanetemplate>"));
    Template tpl(&model);
    MessageLog messages(&tpl);
    QVERIFY(run(&tpl, "\n<include url=\"logging.xml\"/>"));
    const MessageLog::Message *message = messages.find("from the include");
    QVERIFY(message);
    QCOMPARE(message->location.line(), qint64(5));
}

void tst_TemplateScript::errorLine()
{
    Template tpl(&model);
    MessageLog messages(&tpl);
    QVERIFY(run(&tpl, "\n\n<javascript>\nvar a = 1;\nnoSuchFunction();\n</javascript>"
                      "<javascript>var b = 2;</javascript>"));
    const QStringList errors = messages.texts(Log::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors.first().startsWith("Javascript error: ReferenceError"));
    QCOMPARE(messages.find(errors.first())->location.line(), qint64(5));
    QCOMPARE(messages.find(errors.first())->location.column(), qint64(0));
    // The walk goes on with the next element.
    QCOMPARE(tpl.scriptEngine->globalObject().property("b").toInt32(), 2);
}

void tst_TemplateScript::includeRunsInCallerScope()
{
    Template tpl(&model);
    MessageLog messages(&tpl);
    QVERIFY(run(&tpl, QStringLiteral("<javascript>include('lib.js'); var four = twice(2);"
                                     "paths.push('%1'); include('mine.js');</javascript>"
                                     "<javascript>var later = twice(fromLib);</javascript>")
                          .arg(dir.path())));
    const QScriptValue global = tpl.scriptEngine->globalObject();
    QCOMPARE(global.property("four").toInt32(), 4);
    QCOMPARE(global.property("later").toInt32(), 84);
    QCOMPARE(global.property("mine").toString(), QString("here"));
    QVERIFY(messages.contains("Including external JavaScript file " + userTemplates()
                              + "/lib.js."));
    QCOMPARE(messages.texts(Log::Error), QStringList());
}

void tst_TemplateScript::includeFailures_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("report");

    QTest::newRow("no argument") << "include()"
                                 << "Missing argument for JavaScript include directive.";
    QTest::newRow("empty name") << "include('')"
                                << "Empty filename argument for JavaScript include directive.";
    QTest::newRow("not found")
        << "include('none.js')"
        << "Error: Unable to open external JavaScript file "
               + QCoreApplication::applicationDirPath() + "/none.js: ";
    QTest::newRow("mine.js not on the paths")
        << "include('mine.js')" << "Error: Unable to open external JavaScript file ";
    QTest::newRow("paths without length")
        << "paths = 5; include('lib.js')" << "Error: Unable to open external JavaScript file : ";
    QTest::newRow("syntax error")
        << "include('broken.js')"
        << "Error parsing included file (" + userTemplates() + "/broken.js): SyntaxError";
}

void tst_TemplateScript::includeFailures()
{
    QFETCH(QString, call);
    QFETCH(QString, report);
    Template tpl(&model);
    MessageLog messages(&tpl);
    QVERIFY(run(&tpl, "\n<javascript>\n" + call + "; var after = 1;</javascript>"));
    const QStringList errors = messages.texts(Log::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(report), qPrintable(errors.first()));
    QCOMPARE(messages.find(errors.first())->location.line(), qint64(3));
    // The calling script carries on.
    QCOMPARE(tpl.scriptEngine->globalObject().property("after").toInt32(), 1);
}

void tst_TemplateScript::includeOfARemoteTemplateStaysInside_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("absolute") << QStringLiteral("include('%1')").arg(dir.filePath("mine.js"));
    QTest::newRow("directory added to paths")
        << QStringLiteral("paths.push('%1'); include('mine.js')").arg(dir.path());
    QTest::newRow("climbing out")
        << QStringLiteral("include('../../../../../../../../..%1')").arg(dir.filePath("mine.js"));
}

void tst_TemplateScript::includeOfARemoteTemplateStaysInside()
{
    QFETCH(QString, call);
    Template tpl(&model);
    MessageLog messages(&tpl);
    QVERIFY(run(&tpl, "<javascript>" + call + "; include('lib.js');</javascript>",
                QUrl("fserv://system/Custom/t.rdx")));
    const QScriptValue global = tpl.scriptEngine->globalObject();
    QVERIFY(!global.property("mine").isValid());
    QCOMPARE(global.property("fromLib").toInt32(), 42);
    QCOMPARE(messages.texts(Log::Error).size(), 1);
}

void tst_TemplateScript::globalsLastOneRun()
{
    Template tpl(&model);
    QVERIFY(run(&tpl, "<javascript>var keep = 7;</javascript>"));
    QCOMPARE(tpl.scriptEngine->globalObject().property("keep").toInt32(), 7);
    QVERIFY(run(&tpl, QString()));
    QVERIFY(!tpl.scriptEngine->globalObject().property("keep").isValid());
}

QTEST_MAIN(tst_TemplateScript)
#include "tst_templatescript.moc"
