/*
 * Tests Page, the graphics scene a report page is built in, and PageBuilder, which makes pages for
 * a template. The tests cover reading the margins attribute and placing the root widget inside
 * those margins, the root layout's settings, mapping registered items to template source lines,
 * and finding the activatable chart under a point. They also check that wheel events are
 * swallowed, that a dark backdrop surrounds the white paper, that one item renders for export, and
 * the template URL. PageFixture supplies a page over a template whose url the tests compare
 * against, plus helpers that parse template text into elements and items.
 */
#include "pagebuilder.h"
#include "pagetesting.h"

#include "cvbarchartgraphicsitem.h"
#include "cvbubblechartgraphicsitem.h"

#include <QGraphicsRectItem>
#include <QGraphicsSceneWheelEvent>
#include <QImage>
#include <QPainter>
#include <QtTest>

using CVReportView::Page;

namespace {

// Counts the wheel events that reach it.
class WheelCounter : public QGraphicsRectItem
{
public:
    WheelCounter() : QGraphicsRectItem(0, 0, 100, 100) {}
    // Wheel events that reached the item.
    int wheels = 0;

protected:
    void wheelEvent(QGraphicsSceneWheelEvent *event) override
    {
        ++wheels;
        event->accept();
    }
};

// Compares element by element within 1e-9, since the margins are scaled reals; a size mismatch
// fails without a message, while a value mismatch prints both lists.
bool sameLengths(const QList<qreal> &actual, const QList<qreal> &expected)
{
    if (actual.size() != expected.size())
        return false;
    for (int i = 0; i < actual.size(); ++i) {
        if (qAbs(actual.at(i) - expected.at(i)) > 1e-9) {
            qWarning() << "lengths" << actual << "expected" << expected;
            return false;
        }
    }
    return true;
}

// Sends the event to the scene itself, with no view, so only the scene's own handling decides
// whether items get it.
void sendWheel(QGraphicsScene *scene, const QPointF &pos)
{
    QGraphicsSceneWheelEvent wheel(QEvent::GraphicsSceneWheel);
    wheel.setScenePos(pos);
    wheel.setDelta(120);
    QCoreApplication::sendEvent(scene, &wheel);
}

} // namespace

class tst_Page : public QObject
{
    Q_OBJECT

private slots:
    void parseMargins_data();
    void parseMargins();
    void marginsPlaceTheRootWidget();
    void rootLayoutIsTight();
    void sourceLine();
    void activatableItemAt();
    void isActivatable_data();
    void isActivatable();
    void wheelEventsNeverReachItems();
    void backgroundIsDarkAroundWhitePaper();
    void renderItemDrawsWhatTheItemCovers();
    void renderItemRunsQueuedLayoutAndRebuild();
    void templateUrl();
    void builderMakesPagesOfItsTemplate();
};

void tst_Page::parseMargins_data()
{
    QTest::addColumn<QString>("margins");
    QTest::addColumn<QList<qreal>>("expected"); // left, right, top, bottom
    // Each number in the attribute is multiplied by this factor.
    const qreal mm = 2.83465058;
    // The attribute lists top, right, bottom, left: 10,20,30,40 gives left 40 * mm, right 20 * mm,
    // top 10 * mm and bottom 30 * mm.
    QTest::newRow("10,20,30,40") << "margins=\"10,20,30,40\""
                                 << QList<qreal>{ 40 * mm, 20 * mm, 10 * mm, 30 * mm };
    // A field that is missing, empty or not a number leaves that margin at its old value, and a
    // fifth field is ignored.
    QTest::newRow("10") << "margins=\"10\"" << QList<qreal>{ 1, 2, 10 * mm, 4 };
    QTest::newRow("10,20,30") << "margins=\"10,20,30\""
                              << QList<qreal>{ 1, 20 * mm, 10 * mm, 30 * mm };
    QTest::newRow("10,,30,40") << "margins=\"10,,30,40\""
                               << QList<qreal>{ 40 * mm, 2, 10 * mm, 30 * mm };
    QTest::newRow("10,20,30,40,50") << "margins=\"10,20,30,40,50\""
                                    << QList<qreal>{ 40 * mm, 20 * mm, 10 * mm, 30 * mm };
    QTest::newRow("x,2.5,y,z") << "margins=\"x,2.5,y,z\"" << QList<qreal>{ 1, 2.5 * mm, 3, 4 };
    QTest::newRow("no attribute") << "" << QList<qreal>{ 1, 2, 3, 4 };
}

void tst_Page::parseMargins()
{
    QFETCH(QString, margins);
    QFETCH(QList<qreal>, expected);
    QDomDocument document;
    document.setContent("<page " + margins + "/>");
    // Distinct starting values show which margins the parse left untouched.
    qreal left = 1, right = 2, top = 3, bottom = 4;
    Page::parseMargins(document.documentElement(), &left, &right, &top, &bottom);
    QVERIFY(sameLengths({ left, right, top, bottom }, expected));
}

void tst_Page::marginsPlaceTheRootWidget()
{
    PageFixture fixture;
    QDomDocument document;
    document.setContent(QStringLiteral("<page margins=\"10,20,30,40\"/>"));
    qreal left = 0, right = 0, top = 0, bottom = 0;
    // 10,20,30,40 gives left = 40 * 2.83465058 = 113.3860232, top = 28.3465058 and right =
    // 56.6930116.
    Page::parseMargins(document.documentElement(), &left, &right, &top, &bottom);
    fixture.page->setMargins(left, right, top, bottom);
    const QRectF root = fixture.page->root()->geometry();
    QCOMPARE(root.topLeft(), QPointF(113.3860232, 28.3465058));
    // The root starts at (left, top) and is as wide as the fixture's 600-wide page less the left
    // and right margins.
    QCOMPARE(root.width(), 600 - 113.3860232 - 56.6930116);
    qreal l, r, t, b;
    // margins() reads back in the setter's order: left, right, top, bottom.
    fixture.page->margins(&l, &r, &t, &b);
    QVERIFY(sameLengths({ l, r, t, b }, { left, right, top, bottom }));
}

void tst_Page::rootLayoutIsTight()
{
    PageFixture fixture;
    QGraphicsWidget *root = fixture.page->root();
    // The root clips its children and sits directly in the page, with no parent item.
    QVERIFY(root->flags() & QGraphicsItem::ItemClipsChildrenToShape);
    QCOMPARE(root->scene(), fixture.page.get());
    QVERIFY(!root->parentItem());
    QCOMPARE(fixture.rootLayout()->horizontalSpacing(), 0.0);
    QCOMPARE(fixture.rootLayout()->verticalSpacing(), 0.0);
    qreal left, top, right, bottom;
    // getContentsMargins fills left, top, right, bottom, an order different from the page's
    // margins.
    fixture.rootLayout()->getContentsMargins(&left, &top, &right, &bottom);
    QCOMPARE(QList<qreal>({ left, top, right, bottom }), QList<qreal>({ 0, 0, 0, 0 }));
}

void tst_Page::sourceLine()
{
    PageFixture fixture;
    auto *item = new QGraphicsRectItem(fixture.page->root());
    auto *other = new QGraphicsRectItem(fixture.page->root());
    // After eleven newlines, the element's source line is 11.
    fixture.page->registerItem(item, fixture.element(QString(11, '\n') + "<chart/>"));
    QCOMPARE(fixture.page->sourceLine(item), 11);
    // An item that was never registered gets 0, and a null item gets -1.
    QCOMPARE(fixture.page->sourceLine(other), 0);
    QCOMPARE(fixture.page->sourceLine(nullptr), -1);
    // Registering the same item again replaces its element, so the line becomes that of the new
    // element.
    fixture.page->registerItem(item, fixture.element("<chart/>"));
    QCOMPARE(fixture.page->sourceLine(item), 0);
}

void tst_Page::activatableItemAt()
{
    PageFixture fixture;
    // Margins of 50 keep the point (10, 10) outside the root widget.
    fixture.page->setMargins(50, 50, 50, 50);
    auto *chart = new CVBarChartGraphicsItem(fixture.page->root());
    auto *bar = new CVBarChartGraphicsItem::Bar("eth0", chart);
    bar->setValue(0, 10);
    chart->setGeometry(QRectF(0, 0, 300, 300));
    chart->generate(false);
    int checked = 0;
    // Only children that are visible and topmost at their own centre are tried, so each hit lands
    // on the child itself and must resolve up to the chart.
    for (QGraphicsItem *child : chart->childItems()) {
        const QPointF centre = child->sceneBoundingRect().center();
        if (child->isVisible() && fixture.page->itemAt(centre, QTransform()) == child) {
            QCOMPARE(fixture.page->activatableItemAt(centre), chart);
            ++checked;
        }
    }
    // At least one child must have been tried, or the loop proved nothing.
    QVERIFY(checked > 0);
    // (500, 700) is inside the root but on no chart, so the root itself is the answer.
    QCOMPARE(fixture.page->activatableItemAt(QPointF(500, 700)), fixture.page->root());
    QCOMPARE(fixture.page->activatableItemAt(QPointF(10, 10)), nullptr);
}

void tst_Page::isActivatable_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("activatable");
    // The chart types are QGraphicsItem::UserType + 1 to + 4 (65537 to 65540); the types just
    // outside that range and the built-in widget type 11 are not activatable.
    QTest::newRow("65536") << 65536 << false;
    QTest::newRow("line chart 65537") << 65537 << true;
    QTest::newRow("bar chart 65538") << 65538 << true;
    QTest::newRow("pie chart 65539") << 65539 << true;
    QTest::newRow("bubble chart 65540") << 65540 << true;
    QTest::newRow("65541") << 65541 << false;
    QTest::newRow("widget 11") << 11 << false;
}

void tst_Page::isActivatable()
{
    QFETCH(int, type);
    QFETCH(bool, activatable);
    // A rectangle whose type() reports any chosen value, so that isActivatable is tested on the
    // type alone.
    class Typed : public QGraphicsRectItem
    {
    public:
        explicit Typed(int t) : value(t) {}
        int type() const override { return value; }
        int value;
    };
    Typed item(type);
    QCOMPARE(Page::isActivatable(&item), activatable);
    // A null item is never activatable.
    QVERIFY(!Page::isActivatable(nullptr));
}

void tst_Page::wheelEventsNeverReachItems()
{
    PageFixture fixture;
    auto *onPage = new WheelCounter;
    // Added at the top level of the scene, where it covers (50, 50).
    fixture.page->addItem(onPage);
    sendWheel(fixture.page.get(), QPointF(50, 50));
    // The page keeps the wheel event from the item.
    QCOMPARE(onPage->wheels, 0);

    QGraphicsScene plain;
    auto *onPlain = new WheelCounter;
    plain.addItem(onPlain);
    sendWheel(&plain, QPointF(50, 50));
    // The same event reaches an item in a plain scene, so the zero above comes from Page.
    QCOMPARE(onPlain->wheels, 1);
}

void tst_Page::backgroundIsDarkAroundWhitePaper()
{
    PageFixture fixture;
    QImage image(620, 820, QImage::Format_RGB32);
    // Green marks any pixel that the render leaves unpainted.
    image.fill(Qt::green);
    QPainter painter(&image);
    // The source rectangle starts at (-10, -10), so the page sits 10 pixels in from the image's
    // top left.
    fixture.page->render(&painter, QRectF(0, 0, 620, 820), QRectF(-10, -10, 620, 820));
    painter.end();
    const QRgb dark = fixture.page->palette().color(QPalette::Dark).rgb();
    // (5, 5) lies above and to the left of the page and (615, 400) to its right; both show the
    // palette's Dark colour, while (300, 400) on the paper is white.
    QCOMPARE(image.pixel(5, 5), dark);
    QCOMPARE(image.pixel(615, 400), dark);
    QCOMPARE(image.pixel(300, 400), QColor(Qt::white).rgb());
}

void tst_Page::renderItemDrawsWhatTheItemCovers()
{
    PageFixture fixture;
    fixture.page->setMargins(10, 10, 10, 10);
    // The item is a child of the root, which the margins move to (10, 10), so it sits at (110,
    // 110) in the scene.
    auto *item = new QGraphicsRectItem(0, 0, 40, 40, fixture.page->root());
    item->setPos(100, 100);
    item->setBrush(Qt::red);
    item->setPen(Qt::NoPen);
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::green);
    QPainter painter(&image);
    // renderItem draws just the item's own area into the device, so the red square fills the 40 x
    // 40 image from corner to corner.
    fixture.page->renderItem(&painter, item);
    painter.end();
    QCOMPARE(image.pixelColor(1, 1), QColor(Qt::red));
    QCOMPARE(image.pixelColor(38, 38), QColor(Qt::red));

    // The canvas asks for the export of no item: nothing is drawn.
    image.fill(Qt::green);
    painter.begin(&image);
    fixture.page->renderItem(&painter, nullptr);
    painter.end();
    QCOMPARE(image.pixelColor(20, 20), QColor(Qt::green));
}

void tst_Page::renderItemRunsQueuedLayoutAndRebuild()
{
    // The fixture creates table t with two rows, which the chart's query reads.
    PageFixture fixture({ "CREATE TABLE t (name TEXT, x REAL, y REAL)",
                          "INSERT INTO t VALUES ('a', 10, 20), ('b', 30, 5)" });
    // Without axes the chart waits for the layout to give it a place before it builds.
    auto *chart = chartOf<CVBubbleChartGraphicsItem>(fixture.parse(
        "<bubblechart query=\"SELECT name, x, y FROM t\">"
        "<dataset header=\"result[0]\" x=\"result[1]\" y=\"result[2]\" volume=\"1\"/>"
        "</bubblechart>"));
    QVERIFY(chart);
    // Exported before the event loop has run once.
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::green);
    QPainter painter(&image);
    fixture.page->renderItem(&painter, chart);
    painter.end();
    // renderItem ran the pending layout, which gave the chart a geometry, and the rebuild, which
    // created its children.
    QVERIFY(!chart->geometry().isEmpty());
    QVERIFY(!chart->childItems().isEmpty());
    // The first bubble's colour, in its legend swatch and its bubble.
    int firstColour = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            firstColour += image.pixelColor(x, y) == QColor(230, 159, 0) ? 1 : 0;
    }
    QVERIFY(firstColour > 0);
}

void tst_Page::templateUrl()
{
    PageFixture fixture;
    QCOMPARE(QUrl(fixture.page->templateUrl()), fixture.tpl.url);
    // A page made with no template has an empty template URL.
    Page orphan(nullptr);
    QVERIFY(orphan.templateUrl().isEmpty());
}

void tst_Page::builderMakesPagesOfItsTemplate()
{
    PageFixture fixture;
    CVReportView::PageBuilder builder;
    // createPage hands over a parentless Page, which the unique_ptr owns here.
    std::unique_ptr<CVReportView::TemplatePage> made(builder.createPage(&fixture.tpl));
    auto *page = qobject_cast<Page *>(made.get());
    QVERIFY(page);
    QVERIFY(!page->parent());
    QCOMPARE(QUrl(page->templateUrl()), fixture.tpl.url);
    qreal left = 1, right = 2, top = 3, bottom = 4;
    // The builder parses margins as Page does: 1,,, sets only top, to 1 * 2.83465058, and leaves
    // the others at 1, 2 and 4.
    builder.parseMargins(fixture.element("<book margins=\"1,,,\"/>"), &left, &right, &top,
                         &bottom);
    QCOMPARE(QList<qreal>({ left, right, top, bottom }),
             QList<qreal>({ 1, 2, 2.83465058, 4 }));
}

QTEST_MAIN(tst_Page)
#include "tst_page.moc"
