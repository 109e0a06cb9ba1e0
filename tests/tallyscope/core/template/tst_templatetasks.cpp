#include "tasktreemodel.h"
#include "template.h"
#include "templatetesting.h"

#include <QtTest>

using CVReportView::TaskTreeModel;
using CVReportView::Template;

namespace {

// The task tree as indented titles, one row a line.
QStringList titles(const TaskTreeModel &model, const QModelIndex &parent = QModelIndex(),
                   int depth = 0)
{
    QStringList lines;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        lines << QString(depth * 2, ' ') + index.data().toString();
        lines << titles(model, index, depth + 1);
    }
    return lines;
}

} // namespace

class tst_TemplateTasks : public QObject
{
    Q_OBJECT

private slots:
    void tree();
    void absentSections();
    void associatedTask();
};

void tst_TemplateTasks::tree()
{
    TaskTreeModel model;
    Template tpl(&model);
    tpl.addVariable("x", "X");
    QDomDocument document;
    document.setContent(QStringLiteral(
        "<corvanetemplate>"
        "<files><file id=\"f$x\"/><other/><FILE/></files>"
        "<sources><source id=\"a\"/><query id=\"q\"><source id=\"b\"/><source/>"
        "<query id=\"inner\"/></query><comment><source id=\"hidden\"/></comment></sources>"
        "<book><pageheader/><page><grid><graph id=\"$x\"/></grid><text/></page>"
        "<!-- between --><PAGE><Graph/><barchart id=\"bc\"><forecast/></barchart></PAGE>"
        "</book></corvanetemplate>"));
    const QDomElement root = document.documentElement();
    tpl.addFilesTask(root.firstChildElement("files"));
    tpl.addSourcesTask(root.firstChildElement("sources"));
    tpl.addBookTask(root.firstChildElement("book"));

    QCOMPARE(titles(model),
             QStringList({ "Load files", "  Load file fX", "  Load file ",
                           "Load sources", "  Load source a", "  Load query q",
                           "    Load source b", "    Load source <unknown>",
                           "    Load query inner", "Process book", "  Page 1", "    graph X",
                           "  Page 2", "    Graph", "    barchart bc", "      forecast" }));
    QCOMPARE(tpl.sourcesTaskNode, QDomNode(root.firstChildElement("sources")));
    QCOMPARE(tpl.sourcesTask.data().toString(), QString("Load sources"));
    QCOMPARE(tpl.bookTask.data().toString(), QString("Process book"));
    // Files, two file rows, five source and query rows, two pages and four page elements.
    QCOMPARE(tpl.associatedTasks.size(), 14);
}

void tst_TemplateTasks::absentSections()
{
    TaskTreeModel model;
    Template tpl(&model);
    tpl.addFilesTask(QDomNode());
    tpl.addSourcesTask(QDomNode());
    tpl.addBookTask(QDomNode());
    QCOMPARE(titles(model), QStringList({ "Load sources", "Process book" }));
    QVERIFY(tpl.associatedTasks.isEmpty());
}

void tst_TemplateTasks::associatedTask()
{
    ProgramLog programLog;
    TaskTreeModel model;
    Template tpl(&model);
    QDomDocument document;
    document.setContent(QStringLiteral("<book>\n<page id=\"p\">\n<text/></page></book>"));
    const QDomElement book = document.documentElement();
    tpl.addBookTask(book);

    const QDomElement page = book.firstChildElement();
    const Template::AssociatedTask found = tpl.getAssociatedTask(page);
    QCOMPARE(found.first, QDomNode(page));
    QCOMPARE(found.second.data().toString(), QString("Page 1"));

    const Template::AssociatedTask missing = tpl.getAssociatedTask(page.firstChildElement());
    QVERIFY(missing.first.isNull());
    QVERIFY(!missing.second.isValid());
    QVERIFY(programLog.text().contains("getAssociatedTask: Unable to locate a task index for "
                                       "node text at line 3, column"));
}

QTEST_MAIN(tst_TemplateTasks)
#include "tst_templatetasks.moc"
