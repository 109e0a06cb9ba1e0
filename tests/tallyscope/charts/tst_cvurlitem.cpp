#include "charttest.h"
#include "cvgraphicsiconitem.h"
#include "cvgraphicslinkitem.h"
#include "cvurlpathgraphicsitem.h"
#include "cvurlrectgraphicsitem.h"

#include <QApplication>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsView>
#include <QPainterPath>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QtTest>

// The clickable parts of the charts: text, rectangle and path items with a URL, and the icon
// item of the page arrows.
class TstCVUrlItem : public QObject
{
    Q_OBJECT

private slots:
    void click_data();
    void click();
    void leftClickSignalOrder();
    void contextMenu();
    void emptyUrlIsInert();
    void linkColourFollowsUrl();
    void clickThroughView();
    void iconClick_data();
    void iconClick();

private:
    struct Fixture
    {
        QGraphicsScene scene;
        CVUrlItem *link = nullptr;
        QGraphicsItem *item = nullptr;
    };
    static void makeItem(Fixture &f, const QString &kind, const QString &url);
};

void TstCVUrlItem::makeItem(Fixture &f, const QString &kind, const QString &url)
{
    if (kind == QLatin1String("text")) {
        auto *item = new CVGraphicsLinkItem(url, QStringLiteral("eth0 link"), nullptr, &f.scene);
        f.link = item;
        f.item = item;
    } else if (kind == QLatin1String("rect")) {
        auto *item = new CVUrlRectGraphicsItem(QRectF(0, 0, 50, 20), nullptr, &f.scene);
        item->setUrl(url);
        f.link = item;
        f.item = item;
    } else {
        QPainterPath path;
        path.addEllipse(QRectF(0, 0, 40, 40));
        auto *item = new CVUrlPathGraphicsItem(path, nullptr, &f.scene);
        item->setBrush(Qt::red);
        item->setUrl(url);
        f.link = item;
        f.item = item;
    }
}

void TstCVUrlItem::click_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("moveBy");
    QTest::addColumn<int>("activations");
    QTest::addColumn<int>("newTabs");

    const int drag = QApplication::startDragDistance() + 1;
    for (const char *kind : { "text", "rect", "path" }) {
        const QByteArray k(kind);
        QTest::newRow(k + " left click") << kind << int(Qt::LeftButton) << 0 << 0 << 1 << 0;
        QTest::newRow(k + " ctrl left click") << kind << int(Qt::LeftButton)
                                               << int(Qt::ControlModifier) << 0 << 0 << 1;
        QTest::newRow(k + " middle click") << kind << int(Qt::MiddleButton) << 0 << 0 << 0 << 1;
        QTest::newRow(k + " drag") << kind << int(Qt::LeftButton) << 0 << drag << 0 << 0;
        QTest::newRow(k + " right click") << kind << int(Qt::RightButton) << 0 << 0 << 0 << 0;
    }
}

void TstCVUrlItem::click()
{
    QFETCH(QString, kind);
    QFETCH(int, button);
    QFETCH(int, modifiers);
    QFETCH(int, moveBy);
    QFETCH(int, activations);
    QFETCH(int, newTabs);

    Fixture f;
    makeItem(f, kind, QStringLiteral("report://traffic/eth0"));
    QSignalSpy activated(f.link, SIGNAL(linkActivated(QString)));
    QSignalSpy newTab(f.link, SIGNAL(openLinkInNewTab(QString)));
    const QPointF at = f.item->sceneBoundingRect().center();
    ChartTest::click(f.scene, at, Qt::MouseButton(button), Qt::KeyboardModifiers(modifiers),
                     at + QPointF(moveBy, 0));
    QCOMPARE(activated.count(), activations);
    QCOMPARE(newTab.count(), newTabs);
    if (activations)
        QCOMPARE(activated.first().first().toString(), QStringLiteral("report://traffic/eth0"));
    if (newTabs)
        QCOMPARE(newTab.first().first().toString(), QStringLiteral("report://traffic/eth0"));
}

void TstCVUrlItem::leftClickSignalOrder()
{
    Fixture f;
    makeItem(f, QStringLiteral("text"), QStringLiteral("u"));
    QStringList order;
    connect(f.link, QOverload<>::of(&CVUrlItem::linkActivated), this,
            [&]() { order << QStringLiteral("plain"); });
    connect(f.link, QOverload<const QString &>::of(&CVUrlItem::linkActivated), this,
            [&](const QString &url) { order << url; });
    const QPointF at = f.item->sceneBoundingRect().center();
    ChartTest::click(f.scene, at, Qt::LeftButton);
    QCOMPARE(order, QStringList({ QStringLiteral("plain"), QStringLiteral("u") }));
}

void TstCVUrlItem::contextMenu()
{
    Fixture f;
    makeItem(f, QStringLiteral("rect"), QStringLiteral("u"));
    QSignalSpy requested(f.link, SIGNAL(contextMenuRequest(QString,QPoint)));
    QGraphicsSceneContextMenuEvent event(QEvent::GraphicsSceneContextMenu);
    event.setScenePos(f.item->sceneBoundingRect().center());
    event.setScreenPos(QPoint(321, 123));
    event.ignore();
    QCoreApplication::sendEvent(&f.scene, &event);
    QVERIFY(event.isAccepted());
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.first().at(0).toString(), QStringLiteral("u"));
    QCOMPARE(requested.first().at(1).toPoint(), QPoint(321, 123));
}

void TstCVUrlItem::emptyUrlIsInert()
{
    Fixture f;
    makeItem(f, QStringLiteral("text"), QString());
    QCOMPARE(f.item->cursor().shape(), Qt::ArrowCursor);
    QSignalSpy activated(f.link, SIGNAL(linkActivated(QString)));
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setButton(Qt::LeftButton);
    press.setButtons(Qt::LeftButton);
    f.scene.sendEvent(f.item, &press);
    QVERIFY(!press.isAccepted());

    QGraphicsSceneContextMenuEvent menu(QEvent::GraphicsSceneContextMenu);
    menu.accept();
    f.scene.sendEvent(f.item, &menu);
    QVERIFY(!menu.isAccepted());
    QCOMPARE(activated.count(), 0);
}

void TstCVUrlItem::linkColourFollowsUrl()
{
    QGraphicsScene scene;
    auto *item = new CVGraphicsLinkItem(QString(), QStringLiteral("In"), nullptr, &scene);
    item->setBrush(QColor(0, 0, 128));
    QImage image(100, 40, QImage::Format_ARGB32);
    QPainter painter(&image);
    QStyleOptionGraphicsItem option;
    item->paint(&painter, &option, nullptr);
    // Without a URL the text keeps the colour its chart gave it.
    QCOMPARE(item->brush().color(), QColor(0, 0, 128));

    item->setUrl(QStringLiteral("u"));
    QCOMPARE(item->cursor().shape(), Qt::PointingHandCursor);
    item->paint(&painter, &option, nullptr);
    QCOMPARE(item->brush().color(), option.palette.color(QPalette::Link));

    item->setUrl(QString());
    item->paint(&painter, &option, nullptr);
    QCOMPARE(item->brush().color(), QColor(0, 0, 128));

    auto *plain = new CVGraphicsLinkItem(QString(), QStringLiteral("Out"), nullptr, &scene);
    plain->paint(&painter, &option, nullptr);
    QCOMPARE(plain->brush().color(), QColor(Qt::black));
}

void TstCVUrlItem::clickThroughView()
{
    QGraphicsScene scene(0, 0, 200, 100);
    auto *item = new CVUrlRectGraphicsItem(QRectF(50, 30, 100, 40), nullptr, &scene);
    item->setBrush(Qt::blue);
    item->setUrl(QStringLiteral("report://x"));
    QGraphicsView view(&scene);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy activated(item, SIGNAL(linkActivated(QString)));
    const QPoint at = view.mapFromScene(QPointF(100, 50));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(activated.count(), 1);
}

void TstCVUrlItem::iconClick_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("clicks");
    QTest::newRow("left") << int(Qt::LeftButton) << 1;
    QTest::newRow("left and right") << int(Qt::LeftButton | Qt::RightButton) << 0;
    QTest::newRow("right") << int(Qt::RightButton) << 0;
}

void TstCVUrlItem::iconClick()
{
    QFETCH(int, buttons);
    QFETCH(int, clicks);
    QGraphicsScene scene;
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::green);
    auto *icon = new CVGraphicsIconItem(QIcon(pixmap), nullptr, &scene);
    QCOMPARE(icon->pixmap().size(), QSize(32, 32));
    QSignalSpy clicked(icon, SIGNAL(clicked()));
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setButton(Qt::LeftButton);
    press.setButtons(Qt::MouseButtons(buttons));
    scene.sendEvent(icon, &press);
    QCOMPARE(clicked.count(), clicks);
}

QTEST_MAIN(TstCVUrlItem)
#include "tst_cvurlitem.moc"
