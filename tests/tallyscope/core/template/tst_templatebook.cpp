#include "tasktreemodel.h"
#include "template.h"
#include "templatetesting.h"

#include <QSignalSpy>
#include <QtTest>

using CVReportView::Log;
using CVReportView::TaskTreeModel;
using CVReportView::Template;
using CVReportView::TemplatePage;

namespace {

QString column(const QPersistentModelIndex &task, int field)
{
    return task.sibling(task.row(), field).data().toString();
}

FakePage *fake(TemplatePage *page)
{
    return static_cast<FakePage *>(page);
}

} // namespace

class tst_TemplateBook : public QObject
{
    Q_OBJECT

private slots:
    void paper_data();
    void paper();
    void pagesHeaderAndFooter();
    void visibility_data();
    void visibility();
    void defaultMargins();
    void marginsAttribute();
    void cancelStopsAtTheNextElement();
    void reloadWhileBuildingIsRefused();
    void withoutPageBuilder();

private:
    // Lays out the book's task rows and builds it; returns the pages handed out.
    QList<TemplatePage *> build(Template *tpl, const QString &book);

    FakePageFactory factory;
    QDomDocument document;
};

QList<TemplatePage *> tst_TemplateBook::build(Template *tpl, const QString &book)
{
    document.setContent(book);
    const QDomElement element = document.documentElement();
    tpl->pageFactory = &factory;
    tpl->addBookTask(element);
    tpl->running = true;
    QList<QList<TemplatePage *>> handedOut;
    const QMetaObject::Connection connection = connect(
        tpl, &Template::finishedLoading, this,
        [&](const QList<TemplatePage *> &pages) { handedOut << pages; });
    tpl->parseBook(element);
    disconnect(connection);
    return handedOut.size() == 1 ? handedOut.first() : QList<TemplatePage *>();
}

void tst_TemplateBook::paper_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("paperSize");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSizeF>("millimetres");

    QTest::newRow("default") << "" << int(QPrinter::A4) << int(QPrinter::Portrait)
                             << QSizeF(210, 297);
    QTest::newRow("A3 in capitals") << "papersize=\"A3\"" << int(QPrinter::A3)
                                    << int(QPrinter::Portrait) << QSizeF(297, 420);
    QTest::newRow("b5 is unknown") << "papersize=\"b5\"" << int(QPrinter::A4)
                                   << int(QPrinter::Portrait) << QSizeF(210, 297);
    QTest::newRow("Landscape letter")
        << "papersize=\"letter\" orientation=\"LandScape\"" << int(QPrinter::Letter)
        << int(QPrinter::Landscape) << QSizeF(279.4, 215.9);
}

void tst_TemplateBook::paper()
{
    QFETCH(QString, attributes);
    QFETCH(int, paperSize);
    QFETCH(int, orientation);
    QFETCH(QSizeF, millimetres);

    TaskTreeModel model;
    Template tpl(&model);
    const QList<TemplatePage *> pages = build(&tpl, "<book " + attributes + "><page/></book>");
    QCOMPARE(int(tpl.paperSize), paperSize);
    QCOMPARE(tpl.landscape, orientation);
    // Device pixels at screen resolution.
    const double dpi = QPrinter(QPrinter::ScreenResolution).resolution();
    QVERIFY(qAbs(tpl.pageSize.width() - millimetres.width() / 25.4 * dpi) < 2);
    QVERIFY(qAbs(tpl.pageSize.height() - millimetres.height() / 25.4 * dpi) < 2);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.first()->sceneRect(), QRectF(QPointF(0, 0), tpl.pageSize));
}

void tst_TemplateBook::pagesHeaderAndFooter()
{
    TaskTreeModel model;
    Template tpl(&model);
    MessageLog messages(&tpl);
    QStringList statusTexts;
    QStringList headers;
    connect(&model, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &index) {
        if (index.column() == CV::TaskFieldStatus && !index.parent().isValid())
            statusTexts << index.data().toString();
    });
    factory.onParse = [&](const QDomNode &) {
        headers << tpl.pageHeaderText + "|" + tpl.substituteVariables("$page_number/$page_count");
    };
    const QList<TemplatePage *> pages = build(
        &tpl, "<book><page id=\"1\"/>\n<PageHeader><b>head</b></PageHeader><!-- note -->"
              "<page id=\"2\" hidden=\"true\"/><chapter/>\n<pagefooter a=\"x\">foot</pagefooter>"
              "<page id=\"3\"/></book>");
    factory.onParse = nullptr;

    QCOMPARE(pages.size(), 2);
    QCOMPARE(fake(pages.at(0))->id, QString("1"));
    QCOMPARE(fake(pages.at(1))->id, QString("3"));
    QCOMPARE(pages, tpl.pages);
    QCOMPARE(factory.creator, &tpl);
    QCOMPARE(fake(pages.at(1))->task.data().toString(), QString("Page 3"));
    QCOMPARE(headers, QStringList({ "|1/3", "<b>head</b>|2/3" }));
    QCOMPARE(tpl.pageHeaderLine, 1);
    // Only a plain start tag is taken out; the end tag goes in any case.
    QCOMPARE(tpl.pageFooterText, QString("<pagefooter a=\"x\">foot"));
    QCOMPARE(tpl.pageFooterLine, 2);

    QCOMPARE(statusTexts.mid(0, 3), QStringList({ "3 pages", "Page 1 of 3", "Page 2 of 3" }));
    QCOMPARE(statusTexts.last(), model.doneText);
    const QPersistentModelIndex hidden = model.index(1, 0, tpl.bookTask);
    QCOMPARE(column(hidden, CV::TaskFieldStatus), model.skippedText);
    QCOMPARE(hidden.sibling(hidden.row(), CV::TaskFieldProgress).data().value<CV::ProgressStatus>(),
             (CV::ProgressStatus{ 0, 1, 1 }));
    QCOMPARE(messages.texts(Log::Error), QStringList("Skipping unknown element chapter in <Book>."));
    QCOMPARE(tpl.status, Template::StatusFinished);
    QVERIFY(!tpl.running);
}

void tst_TemplateBook::visibility_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("built");
    QTest::newRow("none") << "" << true;
    QTest::newRow("visible false") << "visible=\"false\"" << false;
    QTest::newRow("visible $show (false)") << "visible=\"$show\"" << false;
    QTest::newRow("visible False") << "visible=\"False\"" << true;
    QTest::newRow("hidden true") << "hidden=\"true\"" << false;
    QTest::newRow("hidden yes") << "hidden=\"yes\"" << true;
}

void tst_TemplateBook::visibility()
{
    QFETCH(QString, attributes);
    QFETCH(bool, built);
    TaskTreeModel model;
    Template tpl(&model);
    tpl.addVariable("show", "false");
    QCOMPARE(build(&tpl, "<book><page " + attributes + "/></book>").size(), built ? 1 : 0);
}

void tst_TemplateBook::defaultMargins()
{
    TaskTreeModel model;
    Template tpl(&model);
    tpl.dpiX = 96;
    tpl.dpiY = 120;
    const QList<TemplatePage *> pages = build(&tpl, "<book><page/></book>");
    QCOMPARE(pages.size(), 1);
    QVERIFY(qAbs(fake(pages.first())->left - 37.795) < 0.001);
    QVERIFY(qAbs(fake(pages.first())->right - 37.795) < 0.001);
    QVERIFY(qAbs(fake(pages.first())->top - 47.244) < 0.001);
    QVERIFY(qAbs(fake(pages.first())->bottom - 47.244) < 0.001);
}

void tst_TemplateBook::marginsAttribute()
{
    TaskTreeModel model;
    Template tpl(&model);
    const QList<TemplatePage *> pages = build(&tpl, "<book margins=\"1,2,3,4\"><page/></book>");
    QCOMPARE(fake(pages.first())->top, 1.0);
    QCOMPARE(fake(pages.first())->right, 2.0);
    QCOMPARE(fake(pages.first())->bottom, 3.0);
    QCOMPARE(fake(pages.first())->left, 4.0);
}

void tst_TemplateBook::cancelStopsAtTheNextElement()
{
    TaskTreeModel model;
    Template tpl(&model);
    factory.onParse = [&](const QDomNode &) {
        QMetaObject::invokeMethod(&tpl, [&tpl] { tpl.cancel(); }, Qt::QueuedConnection);
    };
    QSignalSpy status(&tpl, &Template::statusChanged);
    const QList<TemplatePage *> pages = build(&tpl, "<book><page id=\"1\"/><page id=\"2\"/></book>");
    factory.onParse = nullptr;
    QCOMPARE(pages.size(), 1);
    QCOMPARE(column(tpl.bookTask, CV::TaskFieldStatus), QString("Canceled"));
    // Canceled, then finished with the pages built so far.
    QCOMPARE(status.size(), 2);
    QCOMPARE(tpl.status, Template::StatusFinished);
}

void tst_TemplateBook::reloadWhileBuildingIsRefused()
{
    TaskTreeModel model;
    Template tpl(&model);
    MessageLog messages(&tpl);
    bool reloaded = true;
    factory.onParse = [&](const QDomNode &) {
        QMetaObject::invokeMethod(
            &tpl,
            [&] { reloaded = tpl.load("<corvanetemplate/>", QUrl("buffer:2"), {}, false); },
            Qt::QueuedConnection);
    };
    const QList<TemplatePage *> pages = build(&tpl, "<book><page id=\"1\"/><page id=\"2\"/></book>");
    factory.onParse = nullptr;
    QVERIFY(!reloaded);
    QVERIFY(messages.mentions("The previous run is still being processed"));
    // The run under way is canceled and hands out what it built.
    QCOMPARE(pages.size(), 1);
    QCOMPARE(tpl.pages, pages);
}

void tst_TemplateBook::withoutPageBuilder()
{
    ProgramLog programLog;
    TaskTreeModel model;
    Template tpl(&model);
    document.setContent(QStringLiteral("<book><page/></book>"));
    tpl.addBookTask(document.documentElement());
    tpl.running = true;
    tpl.parseBook(document.documentElement());
    QVERIFY(tpl.pages.isEmpty());
    QVERIFY(programLog.text().contains("No page builder to build page 1."));
    QCOMPARE(tpl.status, Template::StatusFinished);
}

QTEST_MAIN(tst_TemplateBook)
#include "tst_templatebook.moc"
