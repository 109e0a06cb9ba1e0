/*
 * Tests the canvas widget that wraps a CanvasView: the view's setup, how setPage swaps or keeps
 * the shown page and its scroll position, zoom clamping and stepping with the zoomChanged signal,
 * double-click activation reporting a template source location through itemActivated, and the
 * context menu. Pages come from PageFixture, whose template URL and parse helper let a test place
 * an element on a known source line. Context-menu tests drive the menu through withContextMenu,
 * which acts on the menu while it is open and returns only once it has closed.
 */
#include "canvas.h"
#include "canvasview.h"
#include "pagetesting.h"

#include "cvbarchartgraphicsitem.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using CVReportView::Canvas;
using CVReportView::CanvasView;
using CVReportView::Page;

namespace {

// Opens the canvas's context menu and hands it to chooser while it is shown.
void withContextMenu(Canvas *canvas, const std::function<void(QMenu *)> &chooser)
{
    // The timer is queued before the request because the request keeps the menu open in its own
    // event loop; the zero-delay timer fires inside that loop, while the menu is the active popup.
    QTimer::singleShot(0, [chooser] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        chooser(menu);
        // A triggered action has already closed the menu; otherwise it is closed here so that the
        // request returns without a choice.
        if (menu->isVisible())
            menu->close();
    });
    canvas->onCustomContextMenuRequested(QPoint(10, 10));
}

// Returns the first action whose text equals text exactly, or nullptr when none does.
QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

class tst_Canvas : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void view();
    void setPage();
    void newPageOpensAtItsTopLeft_data();
    void newPageOpensAtItsTopLeft();
    void zoom_data();
    void zoom();
    void zoomInAndOut();
    void doubleClickOnAChartGivesItsLine();
    void activationWithoutPageDoesNothing();
    void contextMenu();
};

void tst_Canvas::initTestCase()
{
    // QSignalSpy can only record itemActivated arguments whose type is a registered metatype.
    qRegisterMetaType<QSourceLocation>();
}

void tst_Canvas::view()
{
    Canvas canvas;
    CanvasView *view = canvas.view();
    QCOMPARE(view->parentWidget(), &canvas);
    QCOMPARE(view->frameShape(), QFrame::NoFrame);
    QVERIFY(view->renderHints() & QPainter::Antialiasing);
    QVERIFY(view->renderHints() & QPainter::TextAntialiasing);
    QCOMPARE(view->viewportUpdateMode(), QGraphicsView::BoundingRectViewportUpdate);
    QCOMPARE(view->contextMenuPolicy(), Qt::CustomContextMenu);
    // A new canvas shows no page: page() stays null until setPage gives the view a Page.
    QVERIFY(!canvas.page());
}

void tst_Canvas::setPage()
{
    PageFixture fixture;
    Page other(&fixture.tpl);
    other.setSceneRect(0, 0, 600, 3000);
    Canvas canvas;
    canvas.resize(300, 300);
    canvas.show();
    canvas.setPage(&other);
    QCOMPARE(canvas.page(), &other);
    // Setting the page that is already shown keeps the scroll position, so the value of 500 must
    // survive the second setPage.
    canvas.view()->verticalScrollBar()->setValue(500);
    canvas.setPage(&other);
    QCOMPARE(canvas.view()->verticalScrollBar()->value(), 500);
    // A null page is ignored, and the current page stays shown.
    canvas.setPage(nullptr);
    QCOMPARE(canvas.page(), &other);
    canvas.setPage(fixture.page.get());
    QCOMPARE(canvas.page(), fixture.page.get());
    // page() is read from the view's scene, so a scene that is not a Page makes it null.
    QGraphicsScene plain;
    canvas.view()->setScene(&plain);
    QVERIFY(!canvas.page());
}

void tst_Canvas::newPageOpensAtItsTopLeft_data()
{
    QTest::addColumn<bool>("shownFirst");
    QTest::newRow("shown canvas") << true;
    // A report made while another view is current is set before the canvas is shown.
    QTest::newRow("hidden canvas") << false;
}

// The page's title is at its top left; a new page was shown scrolled to its middle.
void tst_Canvas::newPageOpensAtItsTopLeft()
{
    QFETCH(bool, shownFirst);
    PageFixture fixture;
    Page first(&fixture.tpl);
    first.setSceneRect(0, 0, 2000, 3000);
    Page second(&fixture.tpl);
    second.setSceneRect(0, 0, 2000, 3000);
    Canvas canvas;
    canvas.resize(300, 300);
    // Either order must end at the top left; the 2000 x 3000 page is far larger than the 300 x 300
    // canvas, so any scroll or centring would show.
    if (shownFirst) {
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    }
    canvas.setPage(&first);
    if (!shownFirst) {
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    }
    // mapToScene of the viewport origin gives the scene point at the view's top left, so (0, 0)
    // means nothing is scrolled.
    QCOMPARE(canvas.view()->mapToScene(QPoint(0, 0)), QPointF(0, 0));

    // Scrolled away on one page, the next one opens at its top left too.
    canvas.view()->verticalScrollBar()->setValue(1500);
    canvas.view()->horizontalScrollBar()->setValue(700);
    canvas.setPage(&second);
    // Events queued by the switch run before the viewport is checked.
    QCoreApplication::processEvents();
    QCOMPARE(canvas.view()->mapToScene(QPoint(0, 0)), QPointF(0, 0));
}

void tst_Canvas::zoom_data()
{
    QTest::addColumn<qreal>("factor");
    QTest::addColumn<qreal>("shown");
    // Factors outside 0.25..64 are clamped: 100 shows 64, and 0.1 shows 0.25.
    QTest::newRow("2") << qreal(2) << qreal(2);
    QTest::newRow("100") << qreal(100) << qreal(64);
    QTest::newRow("0.1") << qreal(0.1) << qreal(0.25);
}

void tst_Canvas::zoom()
{
    QFETCH(qreal, factor);
    QFETCH(qreal, shown);
    Canvas canvas;
    QSignalSpy changed(&canvas, &Canvas::zoomChanged);
    canvas.setZoom(factor);
    QCOMPARE(canvas.zoom(), shown);
    // m22 is the transform's vertical scale, so the view itself carries the zoom.
    QCOMPARE(canvas.view()->transform().m22(), shown);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toReal(), shown);
    // Setting the same factor again still emits zoomChanged.
    canvas.setZoom(factor);
    QCOMPARE(changed.size(), 2);
}

void tst_Canvas::zoomInAndOut()
{
    Canvas canvas;
    QSignalSpy changed(&canvas, &Canvas::zoomChanged);
    // Each step adds 0.25: 1 becomes 1.25, and two steps out then give 1.25 - 0.5 = 0.75.
    canvas.zoomIn();
    QCOMPARE(canvas.zoom(), qreal(1.25));
    QCOMPARE(changed.last().first().toReal(), qreal(1.25));
    canvas.zoomOut();
    canvas.zoomOut();
    QCOMPARE(canvas.zoom(), qreal(0.75));
}

void tst_Canvas::doubleClickOnAChartGivesItsLine()
{
    PageFixture fixture;
    QGraphicsLayoutItem *item = fixture.parse(QString(11, '\n') + "<barchart/>");
    auto *chart = static_cast<CVBarChartGraphicsItem *>(item);
    Canvas canvas;
    canvas.resize(700, 900);
    canvas.setPage(fixture.page.get());
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    fixture.page->root()->layout()->activate();
    QSignalSpy activated(&canvas, &Canvas::itemActivated);

    // The chart's centre goes from item to scene to viewport coordinates, since mouseDClick takes
    // viewport pixels.
    const QPoint inChart =
        canvas.view()->mapFromScene(chart->mapToScene(chart->boundingRect().center()));
    QTest::mouseDClick(canvas.view()->viewport(), Qt::LeftButton, Qt::NoModifier, inChart);
    QCOMPARE(activated.size(), 1);
    const QSourceLocation location = activated.first().first().value<QSourceLocation>();
    QCOMPARE(location.line(), qint64(11));
    // The location carries a line but no column.
    QCOMPARE(location.column(), qint64(-1));
    QCOMPARE(location.uri(), fixture.tpl.url);

    // (-20, -20) lies outside the page, where nothing can be activated, so the count stays at 1.
    const QPoint outside = canvas.view()->mapFromScene(QPointF(-20, -20));
    QTest::mouseDClick(canvas.view()->viewport(), Qt::LeftButton, Qt::NoModifier, outside);
    QCOMPARE(activated.size(), 1);

    auto *unregistered = new QGraphicsRectItem(fixture.page->root());
    canvas.onItemActivated(unregistered);
    QCOMPARE(activated.last().first().value<QSourceLocation>().line(), qint64(0));
}

void tst_Canvas::activationWithoutPageDoesNothing()
{
    Canvas canvas;
    QSignalSpy activated(&canvas, &Canvas::itemActivated);
    QGraphicsRectItem item;
    // Without a page set, onItemActivated emits nothing, even for a real item.
    canvas.onItemActivated(&item);
    QCOMPARE(activated.size(), 0);
}

void tst_Canvas::contextMenu()
{
    Canvas canvas;
    canvas.show();
    // The zoom is moved off 1 so that choosing Zoom reset has a visible effect.
    canvas.setZoom(3);
    QSignalSpy exported(&canvas, &Canvas::itemExport);
    QStringList texts;
    bool exportEnabled = true;
    withContextMenu(&canvas, [&](QMenu *menu) {
        for (QAction *action : menu->actions())
            texts << (action->isSeparator() ? QString("-") : action->text());
        // With no page there is no item under the click point, so Export graphics is disabled.
        exportEnabled = actionNamed(menu, "Export graphics")->isEnabled();
        QVERIFY(!actionNamed(menu, "Zoom reset")->icon().isNull());
        menu->setActiveAction(actionNamed(menu, "Zoom reset"));
        // Return triggers the active action and closes the menu.
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QCOMPARE(texts, QStringList({ "Export graphics", "-", "Zoom reset" }));
    QVERIFY(!exportEnabled);
    QCOMPARE(canvas.zoom(), qreal(1));
    QCOMPARE(exported.size(), 0);

    // A menu closed without a choice leaves the zoom as it is.
    withContextMenu(&canvas, [](QMenu *) {});
    QCOMPARE(canvas.zoom(), qreal(1));
}

QTEST_MAIN(tst_Canvas)
#include "tst_canvas.moc"
