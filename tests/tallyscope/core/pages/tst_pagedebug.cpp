#include "pagetesting.h"

#include <QGraphicsLineItem>
#include <QKeyEvent>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace {

void releaseKey(QGraphicsScene *scene, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent event(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(scene, &event);
}

QString address(const void *pointer)
{
    QString text;
    QTextStream(&text) << pointer;
    return text;
}

// Outline lines: top-level line items of the scene.
int outlineCount(const QGraphicsScene *scene)
{
    int count = 0;
    for (QGraphicsItem *item : scene->items()) {
        if (!item->parentItem() && item->type() == QGraphicsLineItem::Type)
            ++count;
    }
    return count;
}

} // namespace

class tst_PageDebug : public QObject
{
    Q_OBJECT

private slots:
    void emptyPage();
    void itemsAndLayouts();
    void keys_data();
    void keys();
    void outlinesAreReplaced();
    void dumpGoesToStandardOutput();
};

void tst_PageDebug::emptyPage()
{
    PageFixture fixture;
    fixture.page->setMargins(10, 20, 30, 40);
    QString text;
    QTextStream out(&text);
    fixture.page->setDebugOutput(&out);
    releaseKey(fixture.page.get(), Qt::Key_D, Qt::ControlModifier);
    // Items are written as graphics items, parents as layout items.
    QGraphicsWidget *widget = fixture.page->root();
    const QString root = address(static_cast<QGraphicsItem *>(widget));
    const QString rootAsLayoutItem = address(static_cast<QGraphicsLayoutItem *>(widget));
    const QString layout = address(static_cast<QGraphicsLayoutItem *>(fixture.rootLayout()));
    QCOMPARE(text, QString("RED   - Graphics items\n"
                           "BLUE  - Layout items\n"
                           "GREEN - Layouts\n"
                           "\n"
                           "=== Item Hierarchy ===\n"
                           "Graphics item: %1 line: 1\n"
                           "Position: 0, 0 Size: 570x730\n"
                           "=== Layout Hierarchy ===\n"
                           "GridLayout: %2 parent item: %3\n"
                           "Position: 0, 0 Size: 570x730\n")
                       .arg(root, layout, rootAsLayoutItem));
    // Four sides of the root widget and four of its layout.
    QCOMPARE(outlineCount(fixture.page.get()), 8);
}

void tst_PageDebug::itemsAndLayouts()
{
    PageFixture fixture;
    QString text;
    QTextStream out(&text);
    fixture.page->setDebugOutput(&out);
    QGraphicsLayoutItem *heading = fixture.parse("\n\n<h1>x</h1>");
    fixture.parse("<gridlayout><row><layoutitem colspan=\"2\"><h2>y</h2></layoutitem></row>"
                  "</gridlayout>");
    auto *plain = new QGraphicsRectItem(0, 0, 100, 50, fixture.page->root());
    plain->setPen(Qt::NoPen);
    plain->setPos(20, 30);
    fixture.page->root()->layout()->activate();
    fixture.page->dumpDebugInfo();

    const QStringList lines = text.split('\n');
    auto *headingView = static_cast<CVReportView::GraphicsWebView *>(heading);
    const QString headingItem = address(static_cast<QGraphicsItem *>(headingView));
    QVERIFY(lines.contains("  Graphics item: " + headingItem + " line: 3"));
    const int plainLine = lines.indexOf(
        "  Graphics item: " + address(static_cast<QGraphicsItem *>(plain)) + " line: 1");
    QVERIFY(plainLine > 0);
    QCOMPARE(lines.at(plainLine + 1), QString("  Position: 0, 0 Size: 100x50"));
    QVERIFY(lines.contains("Child Item at row 0, col 0: " + address(heading)));
    QVERIFY(lines.contains("  LayoutItem: " + address(heading)));
    // The nested grid: its second column is covered by the span, its cells are walked.
    const int nested = lines.indexOf(QRegularExpression("^  GridLayout: .* parent item: "
                                                        + QRegularExpression::escape(
                                                            address(static_cast<QGraphicsLayoutItem *>(
                                                                fixture.rootLayout())))));
    QVERIFY(nested > 0);
    QVERIFY(lines.at(nested + 2).startsWith("  Child Item at row 0, col 0: 0x"));
    QVERIFY(lines.at(nested + 3).startsWith("    LayoutItem: "));
    QVERIFY(lines.contains("  Child Item at row 0, col 1: " + lines.at(nested + 2).section(": ", 1)));
    QVERIFY(!text.contains("Child Item at row 2"));
}

void tst_PageDebug::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("dumped");
    QTest::newRow("Ctrl+D") << int(Qt::Key_D) << int(Qt::ControlModifier) << true;
    QTest::newRow("Ctrl+Shift+D") << int(Qt::Key_D) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                  << true;
    QTest::newRow("D") << int(Qt::Key_D) << int(Qt::NoModifier) << false;
    QTest::newRow("Ctrl+E") << int(Qt::Key_E) << int(Qt::ControlModifier) << false;
}

void tst_PageDebug::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, dumped);
    PageFixture fixture;
    QString text;
    QTextStream out(&text);
    fixture.page->setDebugOutput(&out);
    releaseKey(fixture.page.get(), key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(!text.isEmpty(), dumped);
}

void tst_PageDebug::outlinesAreReplaced()
{
    PageFixture fixture;
    QString text;
    QTextStream out(&text);
    fixture.page->setDebugOutput(&out);
    fixture.parse("<h1>x</h1>");
    fixture.page->dumpDebugInfo();
    const int first = outlineCount(fixture.page.get());
    QVERIFY(first >= 12);
    fixture.page->dumpDebugInfo();
    QCOMPARE(outlineCount(fixture.page.get()), first);
    for (QGraphicsItem *item : fixture.page->items()) {
        if (!item->parentItem() && item->type() == QGraphicsLineItem::Type) {
            const QPen pen = static_cast<QGraphicsLineItem *>(item)->pen();
            QCOMPARE(pen.widthF(), 0.0);
            QVERIFY(pen.color() == Qt::red || pen.color() == Qt::blue
                    || pen.color() == Qt::green);
        }
    }
}

void tst_PageDebug::dumpGoesToStandardOutput()
{
    PageFixture fixture;
    QTemporaryFile capture;
    QVERIFY(capture.open());
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(capture.handle(), STDOUT_FILENO);
    releaseKey(fixture.page.get(), Qt::Key_D, Qt::ControlModifier);
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    capture.seek(0);
    const QString text = QString::fromUtf8(capture.readAll());
    QVERIFY(text.startsWith("RED   - Graphics items\nBLUE  - Layout items\n"));
    QVERIFY(text.contains("=== Layout Hierarchy ===\n"));
}

QTEST_MAIN(tst_PageDebug)
#include "tst_pagedebug.moc"
