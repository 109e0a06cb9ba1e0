/*
 * Tests CanvasView on its own: clamping zoom to 0.25..64, setZoom replacing the whole transform,
 * 0.25 per zoomBy step, Ctrl+wheel zooming by whole notches of 120 units, plain wheel scrolling,
 * and double clicks being kept from scene items. A double click becomes itemActivated only on a
 * Page. Wheel events go straight to the viewport through turnWheel, and ClickCounter records
 * whether a double click reached an item. A standard QGraphicsView runs first as a baseline that
 * does deliver the click.
 */
#include "canvasview.h"
#include "pagetesting.h"

#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

using CVReportView::CanvasView;

namespace {

// Counts the double clicks that reach it; it takes presses so that a view would hand it the
// double click that follows.
class ClickCounter : public QGraphicsRectItem
{
public:
    explicit ClickCounter(QGraphicsItem *parent = nullptr)
        : QGraphicsRectItem(0, 0, 100, 100, parent)
    {
    }

    // Double clicks delivered to this item; the view under test must leave it at the baseline's 1.
    int doubleClicks = 0;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override
    {
        ++doubleClicks;
        event->accept();
    }
};

// Sends one wheel turn of delta to the view's viewport; answers whether it was accepted.
bool turnWheel(QGraphicsView *view, int delta, Qt::KeyboardModifiers modifiers)
{
    QWidget *viewport = view->viewport();
    const QPoint at(50, 50);
    // angleDelta is (0, delta) with no pixel delta, so the view sees a vertical turn in eighths of
    // a degree, where 120 is one notch.
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
    // Read after delivery, so a handler that ignores the event makes this false.
    return wheel.isAccepted();
}

} // namespace

class tst_CanvasView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clampZoom_data();
    void clampZoom();
    void setZoomReplacesTheTransform();
    void zoomBy_data();
    void zoomBy();
    void ctrlWheelZooms_data();
    void ctrlWheelZooms();
    void wheelWithoutCtrlScrolls();
    void doubleClickIsSwallowed_data();
    void doubleClickIsSwallowed();
};

void tst_CanvasView::initTestCase()
{
    // QSignalSpy needs this registration to store the QGraphicsItem * argument of itemActivated.
    qRegisterMetaType<QGraphicsItem *>();
}

void tst_CanvasView::clampZoom_data()
{
    QTest::addColumn<qreal>("factor");
    QTest::addColumn<qreal>("clamped");
    // 0 is raised to the floor of 0.25, 100 is lowered to the ceiling of 64, and values inside the
    // range pass unchanged.
    QTest::newRow("0") << qreal(0) << qreal(0.25);
    QTest::newRow("0.1") << qreal(0.1) << qreal(0.25);
    QTest::newRow("0.25") << qreal(0.25) << qreal(0.25);
    QTest::newRow("1.5") << qreal(1.5) << qreal(1.5);
    QTest::newRow("64") << qreal(64) << qreal(64);
    QTest::newRow("100") << qreal(100) << qreal(64);
}

void tst_CanvasView::clampZoom()
{
    QFETCH(qreal, factor);
    QFETCH(qreal, clamped);
    QCOMPARE(CanvasView::clampZoom(factor), clamped);

    CanvasView view;
    QSignalSpy changed(&view, &CanvasView::zoomChanged);
    // setZoom applies the same clamp, and zoomChanged carries the clamped value, not the requested
    // one.
    view.setZoom(factor);
    QCOMPARE(view.zoom(), clamped);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toReal(), clamped);
}

void tst_CanvasView::setZoomReplacesTheTransform()
{
    CanvasView view;
    // The rotation and translation set here must not survive: the result is a pure 2 x 2 scale.
    view.setTransform(QTransform().rotate(30).translate(5, 7));
    QSignalSpy changed(&view, &CanvasView::zoomChanged);
    view.setZoom(2);
    QCOMPARE(view.transform(), QTransform::fromScale(2, 2));
    // Repeating the same zoom still emits, which gives two signals.
    view.setZoom(2);
    QCOMPARE(changed.size(), 2);
}

void tst_CanvasView::zoomBy_data()
{
    QTest::addColumn<qreal>("start");
    QTest::addColumn<int>("steps");
    QTest::addColumn<qreal>("zoom");
    // Each step adds 0.25 to the start before clamping: 1 + 4 x 0.25 = 2; 0.5 - 2 x 0.25 = 0,
    // which clamps to 0.25; 63.9 + 0.25 = 64.15, which clamps to 64.
    QTest::newRow("1 by +1") << qreal(1) << 1 << qreal(1.25);
    QTest::newRow("1 by -1") << qreal(1) << -1 << qreal(0.75);
    QTest::newRow("1 by +4") << qreal(1) << 4 << qreal(2);
    QTest::newRow("1 by 0") << qreal(1) << 0 << qreal(1);
    QTest::newRow("0.5 by -2") << qreal(0.5) << -2 << qreal(0.25);
    QTest::newRow("63.9 by +1") << qreal(63.9) << 1 << qreal(64);
}

void tst_CanvasView::zoomBy()
{
    QFETCH(qreal, start);
    QFETCH(int, steps);
    QFETCH(qreal, zoom);
    CanvasView view;
    view.setZoom(start);
    QSignalSpy changed(&view, &CanvasView::zoomChanged);
    view.zoomBy(steps);
    QCOMPARE(view.zoom(), zoom);
    // zoomBy emits once even for 0 steps, where the zoom does not change.
    QCOMPARE(changed.size(), 1);
}

void tst_CanvasView::ctrlWheelZooms_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<qreal>("zoom");
    QTest::addColumn<int>("announced");
    // Steps are delta / 120, rounded toward zero: 359 gives 2 steps (1 + 0.5 = 1.5), while 60 and
    // -119 give 0 steps, no signal and no change.
    QTest::newRow("delta 120") << 120 << qreal(1.25) << 1;
    QTest::newRow("delta 240") << 240 << qreal(1.5) << 1;
    QTest::newRow("delta 359") << 359 << qreal(1.5) << 1;
    QTest::newRow("delta -120") << -120 << qreal(0.75) << 1;
    QTest::newRow("delta 60") << 60 << qreal(1) << 0;
    QTest::newRow("delta -119") << -119 << qreal(1) << 0;
}

void tst_CanvasView::ctrlWheelZooms()
{
    QFETCH(int, delta);
    QFETCH(qreal, zoom);
    QFETCH(int, announced);
    QGraphicsScene scene(0, 0, 600, 3000);
    CanvasView view;
    view.setScene(&scene);
    view.resize(200, 200);
    view.show();
    const int scrolled = view.verticalScrollBar()->value();
    QSignalSpy changed(&view, &CanvasView::zoomChanged);

    // A Ctrl turn is accepted even when it is too small for a step.
    QVERIFY(turnWheel(&view, delta, Qt::ControlModifier));
    QCOMPARE(view.zoom(), zoom);
    QCOMPARE(changed.size(), announced);
    // A turn below one notch must not fall back to scrolling.
    if (!announced)
        QCOMPARE(view.verticalScrollBar()->value(), scrolled);
}

void tst_CanvasView::wheelWithoutCtrlScrolls()
{
    QGraphicsScene scene(0, 0, 600, 3000);
    CanvasView view;
    view.setScene(&scene);
    view.resize(200, 200);
    view.show();
    QSignalSpy changed(&view, &CanvasView::zoomChanged);
    const int scrolled = view.verticalScrollBar()->value();
    // A negative delta scrolls down, so the value grows; the 3000-high scene is taller than the
    // 200-high view, so there is room to scroll.
    turnWheel(&view, -120, Qt::NoModifier);
    QVERIFY(view.verticalScrollBar()->value() > scrolled);
    QCOMPARE(view.zoom(), qreal(1));
    QCOMPARE(changed.size(), 0);
}

void tst_CanvasView::doubleClickIsSwallowed_data()
{
    QTest::addColumn<bool>("onPage");
    QTest::addColumn<bool>("onItem");
    QTest::addColumn<bool>("activates");
    // Activation needs a Page scene and a point on an item; a plain scene never activates.
    QTest::newRow("page, on an item") << true << true << true;
    QTest::newRow("page, beside every item") << true << false << false;
    QTest::newRow("plain scene, on an item") << false << true << false;
}

void tst_CanvasView::doubleClickIsSwallowed()
{
    QFETCH(bool, onPage);
    QFETCH(bool, onItem);
    QFETCH(bool, activates);
    PageFixture fixture;
    QGraphicsScene plain(0, 0, 600, 800);
    // Both views use the same item and scene, so the baseline and the canvas view see the same
    // geometry.
    QGraphicsScene *scene = onPage ? static_cast<QGraphicsScene *>(fixture.page.get()) : &plain;
    // On a page the counter is a child of the root widget; on the plain scene it is added
    // directly, and the scene deletes it either way.
    auto *counter = new ClickCounter(onPage ? fixture.page->root() : nullptr);
    if (!onPage)
        plain.addItem(counter);

    // A standard view hands the double click to the item: the canvas view must not.
    QGraphicsView standard(scene);
    standard.resize(300, 300);
    standard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&standard));
    const QPoint inItem = standard.mapFromScene(counter->mapToScene(QPointF(50, 50)));
    QTest::mouseDClick(standard.viewport(), Qt::LeftButton, Qt::NoModifier, inItem);
    QCOMPARE(counter->doubleClicks, 1);
    standard.hide();

    CanvasView view;
    view.setScene(scene);
    view.resize(300, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy activated(&view, &CanvasView::itemActivated);
    // (-20, -20) lies off the counter and, on the page, outside every item.
    const QPointF at = onItem ? counter->mapToScene(QPointF(50, 50)) : QPointF(-20, -20);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.mapFromScene(at));
    // Still 1: the canvas view kept the double click from the item.
    QCOMPARE(counter->doubleClicks, 1);
    QCOMPARE(activated.size(), activates ? 1 : 0);
    if (activates) {
        // The rectangle is no chart: the page's root widget above it is what activates.
        auto *item = activated.first().first().value<QGraphicsItem *>();
        QCOMPARE(item, static_cast<QGraphicsItem *>(fixture.page->root()));
    }
}

QTEST_MAIN(tst_CanvasView)
#include "tst_canvasview.moc"
