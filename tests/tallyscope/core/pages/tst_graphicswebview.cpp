/*
 * Tests GraphicsWebView, a QGraphicsWebView item: its construction settings, the size hints a
 * layout reads, a height that follows the width it is given, a vertical layout stacking several
 * views at their content heights, scroll bars that never show, a click in the text clearing the
 * scene's selection unless Ctrl is held, and a dashed frame around a selected view. loadHtml loads
 * HTML and waits for it to finish, and WebViewProbe exposes the protected sizeHint. The column
 * test first measures each text on a plain QGraphicsWebView, so the expected heights come from the
 * web engine, not from fixed numbers.
 */
#include "graphicswebview.h"

#include <QGraphicsLinearLayout>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QSignalSpy>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QtTest>

using CVReportView::GraphicsWebView;

namespace {

// Opens the size hints to the test, as the layout sees them.
class WebViewProbe : public GraphicsWebView
{
public:
    using GraphicsWebView::sizeHint;
};

// The spy is made before setHtml because the load can finish inside that call; the function waits
// only if loadFinished has not yet arrived.
void loadHtml(GraphicsWebView *view, const QString &html)
{
    QSignalSpy loaded(view, &GraphicsWebView::loadFinished);
    view->setHtml(html, QUrl());
    if (loaded.isEmpty())
        QVERIFY(loaded.wait());
}

// Builds count paragraphs of the same sentence, numbered from 0, so the height of the text grows
// with count.
QString paragraphs(int count)
{
    QString html;
    for (int i = 0; i < count; ++i)
        html += QStringLiteral("<p>Traffic of subscriber %1 over the week</p>").arg(i);
    return html;
}

// The pixels of the image's row (or column when vertical) from..to that carry ink; the frame
// is drawn antialiased, so a line on the item's edge comes out grey.
int inkedPixels(const QImage &image, int line, int from, int to, bool vertical)
{
    int count = 0;
    for (int i = from; i <= to; ++i) {
        const QRgb pixel = vertical ? image.pixel(line, i) : image.pixel(i, line);
        // A grey level below 192 counts as ink, so the antialiased grey of an edge line counts
        // while the white background does not.
        count += qGray(pixel) < 192 ? 1 : 0;
    }
    return count;
}

} // namespace

class tst_GraphicsWebView : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void sizeHint_data();
    void sizeHint();
    void preferredHeightFollowsTheWidth();
    void columnGivesEachTextTheHeightItNeeds_data();
    void columnGivesEachTextTheHeightItNeeds();
    void scrollBarsNeverAppear_data();
    void scrollBarsNeverAppear();
    void clickClearsSelection_data();
    void clickClearsSelection();
    void selectedItemShowsADashedFrame_data();
    void selectedItemShowsADashedFrame();
};

void tst_GraphicsWebView::construction()
{
    QGraphicsRectItem parent;
    auto *view = new GraphicsWebView(&parent);
    QCOMPARE(view->parentItem(), &parent);
    // Resizing to contents lets the item take the web page's content size.
    QVERIFY(view->resizesToContents());
    QWebFrame *frame = view->page()->mainFrame();
    QCOMPARE(frame->scrollBarPolicy(Qt::Vertical), Qt::ScrollBarAlwaysOff);
    QCOMPARE(frame->scrollBarPolicy(Qt::Horizontal), Qt::ScrollBarAlwaysOff);
    // The starting preferred contents size is 200 x 10, which the sizeHint rows call untouched.
    QCOMPARE(view->page()->preferredContentsSize(), QSize(200, 10));
    // Height for width lets a layout ask for the height at a given width, and sizeHint answers
    // that question.
    QVERIFY(view->sizePolicy().hasHeightForWidth());
    QCOMPARE(view->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(view->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    // The HTML is the template's and the run's data: no scripts or plug-ins run in it.
    QVERIFY(!view->settings()->testAttribute(QWebSettings::JavascriptEnabled));
    QVERIFY(!view->settings()->testAttribute(QWebSettings::PluginsEnabled));
    QVERIFY(!view->settings()->testAttribute(QWebSettings::JavaEnabled));
}

void tst_GraphicsWebView::sizeHint_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QSizeF>("constraint");
    QTest::addColumn<QSize>("preferredContents");
    QTest::addColumn<bool>("viewportSize");
    QTest::addColumn<QSizeF>("hint");
    const QSizeF none(-1, -1);
    const QSize untouched(200, 10);
    // Given a width, Preferred and Minimum write it, truncated to an int, into the preferred
    // contents width (300.9 becomes 300) and answer the viewport size; the height of 10 is kept,
    // and a height constraint such as 40 is ignored.
    QTest::newRow("preferred, width 300.9")
        << int(Qt::PreferredSize) << QSizeF(300.9, -1) << QSize(300, 10) << true << QSizeF();
    QTest::newRow("minimum, width 250")
        << int(Qt::MinimumSize) << QSizeF(250, 40) << QSize(250, 10) << true << QSizeF();
    // Preferred with no width answers the viewport size and leaves the contents size alone, while
    // Minimum with no width answers (-1, -1).
    QTest::newRow("preferred, unconstrained")
        << int(Qt::PreferredSize) << none << untouched << true << QSizeF();
    QTest::newRow("minimum, unconstrained")
        << int(Qt::MinimumSize) << none << untouched << false << none;
    // Maximum hands back the constraint unchanged.
    QTest::newRow("maximum, 400 x 250")
        << int(Qt::MaximumSize) << QSizeF(400, 250) << untouched << false << QSizeF(400, 250);
    QTest::newRow("maximum, unconstrained")
        << int(Qt::MaximumSize) << none << untouched << false << none;
    // Any other value of which, including out-of-range ones, answers (-1, -1) and changes nothing.
    QTest::newRow("-1") << -1 << QSizeF(400, 250) << untouched << false << none;
    QTest::newRow("minimum descent")
        << int(Qt::MinimumDescent) << QSizeF(400, 250) << untouched << false << none;
    QTest::newRow("4") << int(Qt::NSizeHints) << QSizeF(400, 250) << untouched << false << none;
}

void tst_GraphicsWebView::sizeHint()
{
    QFETCH(int, which);
    QFETCH(QSizeF, constraint);
    QFETCH(QSize, preferredContents);
    QFETCH(bool, viewportSize);
    QFETCH(QSizeF, hint);
    WebViewProbe view;
    loadHtml(&view, paragraphs(3));
    const QSizeF answer = view.sizeHint(Qt::SizeHint(which), constraint);
    QCOMPARE(view.page()->preferredContentsSize(), preferredContents);
    // The viewport size is read after sizeHint, once a new contents width has taken effect.
    QCOMPARE(answer, viewportSize ? QSizeF(view.page()->viewportSize()) : hint);
}

void tst_GraphicsWebView::preferredHeightFollowsTheWidth()
{
    WebViewProbe view;
    // The second paragraph is sixty one-letter words, so it wraps into more lines at 150 than at
    // 1000.
    loadHtml(&view, paragraphs(1) + QStringLiteral("<p>") + QString(60, 'w').replace("w", "w ")
                        + QStringLiteral("</p>"));
    const QSizeF wide = view.sizeHint(Qt::PreferredSize, QSizeF(1000, -1));
    const QSizeF narrow = view.sizeHint(Qt::PreferredSize, QSizeF(150, -1));
    // The width of the hint is exactly the width of the constraint; only the height depends on the
    // content.
    QCOMPARE(wide.width(), qreal(1000));
    QCOMPARE(narrow.width(), qreal(150));
    QVERIFY2(narrow.height() > wide.height(),
             qPrintable(QStringLiteral("%1 <= %2").arg(narrow.height()).arg(wide.height())));
}

void tst_GraphicsWebView::columnGivesEachTextTheHeightItNeeds_data()
{
    QTest::addColumn<qreal>("width");
    QTest::newRow("150") << qreal(150);
    QTest::newRow("300") << qreal(300);
    QTest::newRow("800") << qreal(800);
}

void tst_GraphicsWebView::columnGivesEachTextTheHeightItNeeds()
{
    QFETCH(qreal, width);
    const QStringList texts = { paragraphs(2), paragraphs(6) };
    // What each text needs at that width, measured on a web view of its own.
    QList<qreal> needed;
    for (const QString &html : texts) {
        QGraphicsWebView reference;
        reference.setResizesToContents(true);
        // Same setup as the views under test: resize to contents, with the preferred width fixed
        // at the column width.
        reference.page()->setPreferredContentsSize(QSize(int(width), 10));
        QSignalSpy loaded(&reference, &QGraphicsWebView::loadFinished);
        reference.setHtml(html, QUrl());
        if (loaded.isEmpty())
            QVERIFY(loaded.wait());
        // The main frame's contents height is the height the text needs at that width.
        needed << reference.page()->mainFrame()->contentsSize().height();
    }

    QGraphicsScene scene;
    auto *column = new QGraphicsWidget;
    scene.addItem(column);
    auto *layout = new QGraphicsLinearLayout(Qt::Vertical, column);
    // Zero margins and spacing make each view's top the previous view's bottom.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QList<GraphicsWebView *> views;
    for (const QString &html : texts) {
        views << new GraphicsWebView(column);
        views.last()->setContentsMargins(0, 0, 0, 0);
        loadHtml(views.last(), html);
        layout->addItem(views.last());
    }
    // The stretch takes the rest of the 3000-high column, so the views keep the heights they ask
    // for instead of sharing the extra space.
    layout->addStretch();
    column->setGeometry(QRectF(0, 0, width, 3000));
    // activate runs the layout now rather than on a later pass of the event loop.
    layout->activate();

    qreal top = 0;
    for (int i = 0; i < views.size(); ++i) {
        const QRectF geometry = views.at(i)->geometry();
        // Each view must span the full width at exactly the measured height and start where the
        // view above ends.
        QCOMPARE(geometry, QRectF(0, top, width, needed.at(i)));
        top = geometry.bottom();
    }
}

void tst_GraphicsWebView::scrollBarsNeverAppear_data()
{
    QTest::addColumn<QString>("html");
    // One text is far taller than any viewport, and one is far wider than the width of 300 asked
    // for below.
    QTest::newRow("400 paragraphs") << paragraphs(400);
    QTest::newRow("a table 3000 wide")
        << QStringLiteral("<table width=\"3000\"><tr><td>wide</td></tr></table>");
}

void tst_GraphicsWebView::scrollBarsNeverAppear()
{
    QFETCH(QString, html);
    QGraphicsScene scene;
    auto *view = new WebViewProbe;
    scene.addItem(view);
    loadHtml(view, html);
    // sizeHint sets the contents width, after which scroll bars could have appeared.
    view->sizeHint(Qt::PreferredSize, QSizeF(300, -1));
    QWebFrame *frame = view->page()->mainFrame();
    QVERIFY(frame->scrollBarGeometry(Qt::Vertical).isEmpty());
    QVERIFY(frame->scrollBarGeometry(Qt::Horizontal).isEmpty());
    // A maximum of zero means the frame has nothing to scroll in either direction.
    QCOMPARE(frame->scrollBarMaximum(Qt::Vertical), 0);
    QCOMPARE(frame->scrollBarMaximum(Qt::Horizontal), 0);
}

void tst_GraphicsWebView::clickClearsSelection_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("cleared");
    // Only Ctrl keeps the other items selected; Shift clears them like a plain click.
    QTest::newRow("plain click") << Qt::KeyboardModifiers(Qt::NoModifier) << true;
    QTest::newRow("Ctrl+click") << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::newRow("Shift+click") << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
}

void tst_GraphicsWebView::clickClearsSelection()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, cleared);
    QGraphicsScene scene(0, 0, 600, 400);
    auto *webView = new GraphicsWebView;
    scene.addItem(webView);
    loadHtml(webView, paragraphs(2));
    // A fixed 300 x 100 box at the scene's origin, to the left of the two rectangles at x 350.
    webView->setGeometry(QRectF(0, 0, 300, 100));
    QList<QGraphicsRectItem *> others;
    for (int i = 0; i < 2; ++i) {
        others << scene.addRect(QRectF(350, 50 + 100 * i, 50, 50));
        others.last()->setFlag(QGraphicsItem::ItemIsSelectable);
        // Both rectangles start selected, so a click elsewhere can be seen to clear them.
        others.last()->setSelected(true);
    }
    QGraphicsView graphicsView(&scene);
    graphicsView.resize(640, 440);
    graphicsView.show();
    QVERIFY(QTest::qWaitForWindowExposed(&graphicsView));

    // (20, 20) is inside the web view's text and on neither rectangle.
    const QPoint inText = graphicsView.mapFromScene(QPointF(20, 20));
    QTest::mouseClick(graphicsView.viewport(), Qt::LeftButton, modifiers, inText);
    // The web view is not made selectable here, so an empty selection means both rectangles lost
    // theirs.
    QCOMPARE(scene.selectedItems().isEmpty(), cleared);
    QCOMPARE(others.at(0)->isSelected(), !cleared);
    QCOMPARE(others.at(1)->isSelected(), !cleared);
}

void tst_GraphicsWebView::selectedItemShowsADashedFrame_data()
{
    QTest::addColumn<bool>("selected");
    QTest::newRow("selected") << true;
    QTest::newRow("not selected") << false;
}

void tst_GraphicsWebView::selectedItemShowsADashedFrame()
{
    QFETCH(bool, selected);
    QGraphicsScene scene(0, 0, 240, 140);
    // White behind and inside the item, so any ink must come from the frame.
    scene.setBackgroundBrush(Qt::white);
    auto *view = new GraphicsWebView;
    scene.addItem(view);
    loadHtml(view, QStringLiteral("<body style=\"background: white\"></body>"));
    // Turned off after loading so that the 200 x 100 geometry set next is kept instead of the
    // content size.
    view->setResizesToContents(false);
    view->setGeometry(QRectF(20, 20, 200, 100));
    view->setFlag(QGraphicsItem::ItemIsSelectable);
    view->setSelected(selected);

    QImage image(240, 140, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The source and target rectangles are the same, so one scene unit is one pixel and the item's
    // edges fall on rows 20 and 120 and on columns 20 and 220.
    scene.render(&painter, QRectF(0, 0, 240, 140), QRectF(0, 0, 240, 140));
    painter.end();

    // The frame lies on the item's bounding rectangle: a dashed line shows ink and gaps by
    // turns along each side.
    const int top = inkedPixels(image, 20, 20, 219, false);
    const int left = inkedPixels(image, 20, 20, 119, true);
    if (selected) {
        // Of 200 top-edge pixels and 100 left-edge pixels, a dashed line inks some but far from
        // all: more than 40 and fewer than 180 on top, more than 20 and fewer than 90 on the left.
        QVERIFY2(top > 40 && top < 180, qPrintable(QString::number(top)));
        QVERIFY2(left > 20 && left < 90, qPrintable(QString::number(left)));
        // The bottom edge at row 120 and the right edge at column 220 show ink too.
        QVERIFY(inkedPixels(image, 120, 20, 219, false) > 0);
        QVERIFY(inkedPixels(image, 220, 20, 119, true) > 0);
    } else {
        QCOMPARE(top, 0);
        QCOMPARE(left, 0);
    }
    // A row through the middle, inset from both sides, stays white whether or not the item is
    // selected.
    QCOMPARE(inkedPixels(image, 70, 40, 200, false), 0);
}

QTEST_MAIN(tst_GraphicsWebView)
#include "tst_graphicswebview.moc"
