#include "pagetesting.h"

#include "canvas.h"

#include <QDesktopServices>
#include <QGraphicsView>
#include <QtTest>

using CVReportView::GraphicsWebView;

// Stands in for the desktop's browser: the URLs that a click hands over.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

class tst_PageText : public QObject
{
    Q_OBJECT

private slots:
    void textShowsSubstitutedMarkup();
    void textWithAttributesKeepsItsContent();
    void heading_data();
    void heading();
    void headingShowsMarkupOfVariablesAsText();
    void spacer_data();
    void spacer();
    void viewIsLoadedBeforeItsParserReturns();
    void styleSheetReachesTheDocument();
    void scriptsInTextDoNotRun();
    void clickOnALinkOpensItInTheBrowser_data();
    void clickOnALinkOpensItInTheBrowser();
};

void tst_PageText::textShowsSubstitutedMarkup()
{
    PageFixture fixture;
    fixture.tpl.addVariable("count", "12");
    QGraphicsLayoutItem *item =
        fixture.parse("<text>Total: <b>$count</b> rows<table><tr><td>cell</td></tr></table></text>");
    QVERIFY(item);
    QCOMPARE(shownText(item), QString("Total: 12 rows\ncell"));
    QCOMPARE(shownElements(item, "b"), QStringList{ "12" });
    auto *view = static_cast<GraphicsWebView *>(item);
    QCOMPARE(fixture.page->sourceLine(view), 0);
    QCOMPARE(view->parentItem(), fixture.page->root());
    qreal left, top, right, bottom;
    view->getContentsMargins(&left, &top, &right, &bottom);
    QCOMPARE(QList<qreal>({ left, top, right, bottom }), QList<qreal>({ 0, 0, 0, 0 }));
}

void tst_PageText::textWithAttributesKeepsItsContent()
{
    PageFixture fixture;
    QGraphicsLayoutItem *item = fixture.parse("<text class=\"x\">Hello <i>you</i></text>");
    QCOMPARE(shownText(item), QString("Hello you"));
}

void tst_PageText::heading_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("text");
    QTest::newRow("h1") << "<h1>Traffic <b>now</b></h1>" << "h1" << "Traffic now";
    QTest::newRow("H2 in capitals") << "<H2>Upper</H2>" << "H2" << "Upper";
    QTest::newRow("h0") << "<h0>Zero</h0>" << "h0" << "Zero";
    QTest::newRow("escaped markup of the template")
        << "<h3>a &lt;b&gt; c</h3>" << "h3" << "a <b> c";
}

void tst_PageText::heading()
{
    QFETCH(QString, xml);
    QFETCH(QString, tag);
    QFETCH(QString, text);
    PageFixture fixture;
    QGraphicsLayoutItem *item = fixture.parse("\n" + xml);
    QVERIFY(item);
    QCOMPARE(shownText(item), text);
    QVERIFY(shownHtml(item).contains("<" + tag.toLower() + ">"));
    QCOMPARE(fixture.page->sourceLine(static_cast<GraphicsWebView *>(item)), 1);
}

void tst_PageText::headingShowsMarkupOfVariablesAsText()
{
    PageFixture fixture;
    fixture.tpl.addVariable("name", "<img src=x>eth0");
    QGraphicsLayoutItem *item = fixture.parse("<h1>Port $name</h1>");
    QCOMPARE(shownText(item), QString("Port <img src=x>eth0"));
    QCOMPARE(shownElements(item, "img").size(), 0);
}

void tst_PageText::spacer_data()
{
    QTest::addColumn<QString>("expand");
    QTest::addColumn<int>("horizontal");
    QTest::addColumn<int>("vertical");
    const int preferred = QSizePolicy::Preferred;
    const int expanding = QSizePolicy::Expanding;
    QTest::newRow("no attribute") << "" << expanding << expanding;
    QTest::newRow("both") << " expand=\"both\"" << expanding << expanding;
    QTest::newRow("Vertical ") << " expand=\"Vertical \"" << preferred << expanding;
    QTest::newRow("horizontal") << " expand=\"horizontal\"" << expanding << preferred;
    QTest::newRow("sideways") << " expand=\"sideways\"" << expanding << expanding;
    QTest::newRow("$direction") << " expand=\"$direction\"" << preferred << expanding;
}

void tst_PageText::spacer()
{
    QFETCH(QString, expand);
    QFETCH(int, horizontal);
    QFETCH(int, vertical);
    PageFixture fixture;
    fixture.tpl.addVariable("direction", "vertical");
    QGraphicsLayoutItem *item = fixture.parse("<spacer" + expand + "/>");
    QVERIFY(item);
    QCOMPARE(int(item->sizePolicy().horizontalPolicy()), horizontal);
    QCOMPARE(int(item->sizePolicy().verticalPolicy()), vertical);
    QCOMPARE(shownText(item), QString());
}

void tst_PageText::viewIsLoadedBeforeItsParserReturns()
{
    PageFixture fixture;
    QGraphicsLayoutItem *item = fixture.parse("<text><p>one</p><p>two</p><p>three</p></text>");
    auto *view = static_cast<GraphicsWebView *>(item);
    QVERIFY(view->size().height() > 30);
    QCOMPARE(shownText(item), QString("one\n\ntwo\n\nthree"));
}

void tst_PageText::styleSheetReachesTheDocument()
{
    PageFixture fixture;
    fixture.tpl.styleSheet = "p{color:#ff0000;}";
    QGraphicsLayoutItem *item = fixture.parse("<text><p>red</p></text>");
    auto *view = static_cast<GraphicsWebView *>(item);
    const QWebElement paragraph = view->page()->mainFrame()->findFirstElement("p");
    QCOMPARE(paragraph.styleProperty("color", QWebElement::ComputedStyle),
             QString("rgb(255, 0, 0)"));
}

void tst_PageText::scriptsInTextDoNotRun()
{
    PageFixture fixture;
    fixture.tpl.addVariable("name", "<script>document.write('injected')</script>");
    QGraphicsLayoutItem *item = fixture.parse("<text>Port $name</text>");
    QVERIFY(!shownText(item).contains("injected"));
}

void tst_PageText::clickOnALinkOpensItInTheBrowser_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("opened");
    QTest::newRow("http")
        << "http://stats.example/hosts?day=1" << "http://stats.example/hosts?day=1";
    QTest::newRow("https") << "https://stats.example/" << "https://stats.example/";
    QTest::newRow("mailto") << "mailto:noc@example.org" << "mailto:noc@example.org";
    // The page has no location of its own, so there is nowhere for these to lead.
    QTest::newRow("relative") << "weekly.html" << "";
    QTest::newRow("fragment") << "#hosts" << "";
}

// A link in a text block is followed in the desktop's browser; the block keeps the report's
// text instead of turning into the linked page.
void tst_PageText::clickOnALinkOpensItInTheBrowser()
{
    QFETCH(QString, href);
    QFETCH(QString, opened);
    UrlRecorder browser;
    for (const char *scheme : { "http", "https", "mailto", "file", "ftp" })
        QDesktopServices::setUrlHandler(scheme, &browser, "open");
    PageFixture fixture;
    QGraphicsLayoutItem *item = fixture.parse(
        "<text><p><a href=\"" + href + "\">Hosts of the day</a> and more</p></text>");
    auto *text = static_cast<GraphicsWebView *>(item);
    CVReportView::Canvas canvas;
    canvas.resize(700, 900);
    canvas.setPage(fixture.page.get());
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    auto *view = canvas.findChild<QGraphicsView *>();
    QVERIFY(view);
    const QWebHitTestResult hit = text->page()->mainFrame()->hitTestContent(QPoint(20, 12));
    QVERIFY(!hit.linkUrl().isEmpty());
    const QPoint onLink = view->mapFromScene(text->mapToScene(QPointF(20, 12)));
    QSignalSpy navigation(text->page(), &QWebPage::loadStarted);
    QTest::mouseMove(view->viewport(), onLink);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, onLink);
    // Whatever the link, the item does not go anywhere: the text stays the report's.
    QCOMPARE(navigation.count(), 0);
    QCOMPARE(shownText(item), QString("Hosts of the day and more"));
    if (opened.isEmpty())
        QVERIFY(browser.opened.isEmpty());
    else
        QCOMPARE(browser.opened, QList<QUrl>{ QUrl(opened) });
    for (const char *scheme : { "http", "https", "mailto", "file", "ftp" })
        QDesktopServices::unsetUrlHandler(scheme);
}

QTEST_MAIN(tst_PageText)
#include "tst_pagetext.moc"
