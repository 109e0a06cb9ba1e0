#include "cachedicon.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QtTest>

class TstCachedIcon : public QObject
{
    Q_OBJECT

private slots:
    void listedIconsAreCompiledInEverySize_data();
    void listedIconsAreCompiledInEverySize();
    void requestedIconsHaveEverySize_data();
    void requestedIconsHaveEverySize();
    void sameNameSharesOneIcon();
    void leastRecentlyUsedIsRebuilt();
    void recentlyUsedSurvives();
    void missingNamePaintsNothingAndIsCachedToo();
    void resourcePathsAreReachable();
};

void TstCachedIcon::listedIconsAreCompiledInEverySize_data()
{
    QTest::addColumn<QString>("fileName");
    QFile list(qEnvironmentVariable("CV_SOURCE_DIR")
               + QStringLiteral("/tallyscope/widgets/icons/icons.list"));
    QVERIFY2(list.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(list.fileName()));
    while (!list.atEnd()) {
        const QString name = QString::fromUtf8(list.readLine()).trimmed();
        if (name.isEmpty() || name.startsWith(QLatin1Char('#')))
            continue;
        QTest::newRow(qPrintable(name)) << name + QStringLiteral(".png");
    }
}

void TstCachedIcon::listedIconsAreCompiledInEverySize()
{
    QFETCH(QString, fileName);
    const QIcon icon = cachedIcon(fileName);
    const QList<QSize> sizes = icon.availableSizes();
    for (int side : {16, 24, 32, 48, 128})
        QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
    // A menu asks for 16 pixels and gets the 16-pixel image, not a scaled larger one.
    QCOMPARE(icon.pixmap(16, 16).size(), QSize(16, 16));
}

void TstCachedIcon::requestedIconsHaveEverySize_data()
{
    QTest::addColumn<QString>("fileName");
    // Every name the program hands to cachedIcon (or reads as ":/images/<size>/<name>"),
    // with where it shows.
    const struct {
        const char *name;
        const char *shownIn;
    } requested[] = {
        { "about.png", "Help menu, about box, template side bar, file list" },
        { "arrow_down_green.png", "search bar" },
        { "arrow_up_green.png", "search bar" },
        { "calendar.png", "palette Time Interval Input, calendar menu" },
        { "chart.png", "palette Area Chart" },
        { "check.png", "palette Checkbox Input, input dialog" },
        { "column-chart.png", "palette Percent Bar Chart, chart menu" },
        { "copy.png", "messages panel, Edit menu, chart menu" },
        { "cut.png", "Edit menu" },
        { "data.png", "Database view, palette sources, Query, analyses" },
        { "data_disk.png", "palette Files and SQL File Source" },
        { "delete.png", "execution side bar Close" },
        { "delete2.png", "template side bar, file list, system manager, search bar" },
        { "disk_blue.png", "editor Save, system manager" },
        { "document_chart.png", "Viewer view, Export PDF, canvas and chart menus" },
        { "document_plain.png", "recent templates, execution list, palette Book and Page" },
        { "error.png", "messages panel Error rows and menu, find bar" },
        { "exit.png", "File menu Quit, system manager" },
        { "find.png", "Edit menu" },
        { "flash.png", "File menu Quick Connect, template side bar, system manager" },
        { "folder.png", "File menu, template tree, file-server dialogs, systems tree" },
        { "folder_add.png", "system manager New Folder" },
        { "gear.png", "palette Include, JavaScript, Logins, Login, Servers, Server" },
        { "information.png", "messages panel Info rows" },
        { "layout_center.png", "palette Grid Layout and Spacer Item" },
        { "line-chart.png", "palette Line Chart, dual axis and Bubble Chart" },
        { "media_play.png", "Execution view, View menu Run template, tool bar" },
        { "media_stop_red.png", "View menu Cancel processing, tool bar" },
        { "navigate_beginning.png", "Viewer First page" },
        { "navigate_end.png", "Viewer Last page" },
        { "navigate_left.png", "Viewer Previous page, chart scene" },
        { "navigate_right.png", "Viewer Next page, chart scene" },
        { "paste.png", "Edit menu" },
        { "pencil2.png", "Editor view, palette inputs, execution and template menus" },
        { "pie-chart.png", "palette Pie Chart" },
        { "redo.png", "Edit menu" },
        { "refresh.png", "editor tab menu, file-server dialogs, template side bar" },
        { "row-chart.png", "palette Bar Chart" },
        { "scroll.png", "Templates view, palette page Other" },
        { "selection.png", "palette Choice Box Input" },
        { "server.png", "systems tree" },
        { "server_add.png", "system manager New System" },
        { "server_connection.png", "quick connect, template side bar, system manager" },
        { "server_earth.png", "File menu System Manager, tool bar, template tree" },
        { "table_sql.png", "palette Table" },
        { "text.png", "messages panel, Export CSV, palette Text, Page Header and Footer" },
        { "text_ok.png", "editor Validate" },
        { "text_view.png", "editor Preprocess" },
        { "undo.png", "Edit menu" },
        { "view_1_1.png", "canvas Zoom reset" },
        { "warning.png", "messages panel Warning rows and menu, search bar" },
    };
    for (const auto &icon : requested)
        QTest::newRow(qPrintable(QStringLiteral("%1 (%2)").arg(QLatin1String(icon.name),
                                                               QLatin1String(icon.shownIn))))
            << QString::fromLatin1(icon.name);
}

// Menus, tool bars, the palette and the panels take their sizes from the images: a name the
// program asks for paints in every size, 16 pixels for a menu up to 128 for a large button.
void TstCachedIcon::requestedIconsHaveEverySize()
{
    QFETCH(QString, fileName);
    const QIcon icon = cachedIcon(fileName);
    for (int side : { 16, 24, 32, 48, 128 }) {
        const QString path = QStringLiteral(":/images/%1x%1/").arg(side) + fileName;
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), QSize(side, side));
        // Not an empty canvas: something is drawn on it.
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) != 0;
        QVERIFY2(drawn, qPrintable(path));
        QCOMPARE(icon.pixmap(side, side).size(), QSize(side, side));
    }
}

void TstCachedIcon::sameNameSharesOneIcon()
{
    const QIcon first = cachedIcon(QStringLiteral("calendar.png"));
    const QIcon second = cachedIcon(QStringLiteral("calendar.png"));
    QCOMPARE(first.cacheKey(), second.cacheKey());
}

void TstCachedIcon::leastRecentlyUsedIsRebuilt()
{
    const qint64 key = cachedIcon(QStringLiteral("warning.png")).cacheKey();
    for (int i = 0; i < 100; ++i)
        cachedIcon(QStringLiteral("filler-%1.png").arg(i));
    QVERIFY(cachedIcon(QStringLiteral("warning.png")).cacheKey() != key);
}

void TstCachedIcon::recentlyUsedSurvives()
{
    const QIcon held = cachedIcon(QStringLiteral("delete2.png"));
    for (int i = 0; i < 99; ++i) {
        cachedIcon(QStringLiteral("other-%1.png").arg(i));
        // Asking again keeps it among the most recently used.
        cachedIcon(QStringLiteral("delete2.png"));
    }
    cachedIcon(QStringLiteral("one-more.png"));
    QCOMPARE(cachedIcon(QStringLiteral("delete2.png")).cacheKey(), held.cacheKey());
    // An icon handed out earlier stays usable after its entry is dropped.
    for (int i = 0; i < 120; ++i)
        cachedIcon(QStringLiteral("flood-%1.png").arg(i));
    QCOMPARE(held.pixmap(16, 16).size(), QSize(16, 16));
}

void TstCachedIcon::missingNamePaintsNothingAndIsCachedToo()
{
    const QIcon missing = cachedIcon(QStringLiteral("no-such-icon.png"));
    QVERIFY(missing.availableSizes().isEmpty());
    QVERIFY(missing.pixmap(16, 16).isNull());
    QCOMPARE(cachedIcon(QStringLiteral("no-such-icon.png")).cacheKey(), missing.cacheKey());
}

void TstCachedIcon::resourcePathsAreReachable()
{
    registerCompiledIcons();
    const QImage image(QStringLiteral(":/images/16x16/warning.png"));
    QCOMPARE(image.size(), QSize(16, 16));
    QVERIFY(QFile::exists(QStringLiteral(":/images/128x128/calendar.png")));
}

QTEST_MAIN(TstCachedIcon)
#include "tst_cachedicon.moc"
