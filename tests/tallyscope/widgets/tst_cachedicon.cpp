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
