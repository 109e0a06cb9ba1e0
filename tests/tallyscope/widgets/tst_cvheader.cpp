#include "cvheader.h"
#include "testinput.h"

#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

Q_DECLARE_METATYPE(QVector<int>)

namespace {

const int sectionHeight = 24;

QVector<int> visualOrder(const CVHeader &header)
{
    QVector<int> order;
    for (int visual = 0; visual < header.visibleCount(); ++visual)
        order.append(header.logicalIndex(visual));
    return order;
}

QPoint at(int x)
{
    return QPoint(x, sectionHeight / 2);
}

// A shown header of four sections 50 pixels wide that nothing stretches.
void fillFour(CVHeader &header)
{
    header.setStretchMode(CVHeader::StretchNone);
    for (int i = 0; i < 4; ++i)
        header.addSection(QStringLiteral("S%1").arg(i), 50);
    header.resize(200, sectionHeight);
    header.show();
}

// Runs the context menu of the header and lets act work on it while it is open.
void withContextMenu(CVHeader &header, std::function<void(QMenu *)> act)
{
    runContextMenu(&header, at(10), act);
}

} // namespace

class TstCVHeader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void emptyHeaderIgnoresInput();
    void queriesOutsideTheSections();
    void sectionCallsOutsideTheSectionsAreIgnored();
    void pressNearEdge_data();
    void pressNearEdge();
    void resizeStopsAtMinimum();
    void reorder_data();
    void reorder();
    void releaseWithoutTargetKeepsOrder();
    void singleVisibleSectionEndsInClick();
    void stretchFirstAbsorbsHiddenWidth();
    void stretchLast();
    void showSectionPosition_data();
    void showSectionPosition();
    void lastVisibleSectionStays();
    void contextMenu();
    void sortIndicator();
    void handleDoubleClick();
    void toolTips();
    void saveAndRestoreLayout();
    void restoreLayout_data();
    void restoreLayout();

private:
    QTemporaryDir m_settingsDir;
};

void TstCVHeader::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
    QCoreApplication::setOrganizationName(QStringLiteral("TallyscopeTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_cvheader"));
}

void TstCVHeader::emptyHeaderIgnoresInput()
{
    CVHeader header;
    header.resize(100, sectionHeight);
    header.show();
    QSignalSpy clicked(&header, SIGNAL(clicked(int)));
    QSignalSpy changed(&header, SIGNAL(layoutChanged()));
    pressAt(&header, at(0));
    dragTo(&header, at(40));
    releaseAt(&header, at(40));
    sendMouse(&header, QEvent::MouseButtonDblClick, at(0), Qt::LeftButton, Qt::LeftButton);
    header.repaint();
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(header.sizeHint().width(), 0);
    QCOMPARE(header.stretchSection(), -1);
}

void TstCVHeader::queriesOutsideTheSections()
{
    CVHeader header;
    header.addSection(QStringLiteral("A"), 40);
    header.addSection(QStringLiteral("B"), 60, Qt::AlignRight, false);
    QCOMPARE(header.logicalIndex(-1), -1);
    QCOMPARE(header.logicalIndex(1), -1);
    QCOMPARE(header.visualIndex(1), -1);
    QCOMPARE(header.visualIndex(7), -1);
    QVERIFY(!header.isSectionVisible(1));
    QVERIFY(!header.isSectionVisible(2));
    QCOMPARE(header.sectionSize(2), 0);
    QCOMPARE(header.sectionPos(-1), 0);
    QCOMPARE(header.sectionPos(5), 0);
    // A hidden section sits after all visible ones.
    QCOMPARE(header.sectionPos(1), 40);
    QCOMPARE(header.sectionAt(40), -1);
    QCOMPARE(header.sectionLabel(3), QString());
    QCOMPARE(header.sectionAlignment(3), Qt::Alignment(Qt::AlignLeft));
    QCOMPARE(header.sectionAlignment(1), Qt::Alignment(Qt::AlignRight));
    QCOMPARE(header.sectionToolTip(3), QString());
    QCOMPARE(header.totalWidth(), 40);
}

void TstCVHeader::sectionCallsOutsideTheSectionsAreIgnored()
{
    CVHeader header;
    header.addSection(QStringLiteral("A"), 40);
    QSignalSpy changed(&header, SIGNAL(layoutChanged()));
    header.resizeSection(3, 80);
    header.resizeSection(-1, 80);
    header.setSectionWidth(1, 80);
    header.setSectionVisible(4, true);
    header.setSectionVisible(-2, false);
    header.setSectionToolTip(9, QStringLiteral("tip"));
    header.resizeSection(0, 19);
    QCOMPARE(header.count(), 1);
    QCOMPARE(header.sectionSize(0), 40);
    QCOMPARE(visualOrder(header), QVector<int>({0}));
    QCOMPARE(changed.count(), 0);
}

void TstCVHeader::pressNearEdge_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("resizes");

    QTest::newRow("3 left of the edge") << 47 << false;
    QTest::newRow("2 left of the edge") << 48 << true;
    QTest::newRow("on the edge") << 50 << true;
    QTest::newRow("2 right of the edge") << 52 << true;
    QTest::newRow("3 right of the edge") << 53 << false;
}

void TstCVHeader::pressNearEdge()
{
    QFETCH(int, x);
    QFETCH(bool, resizes);

    CVHeader header;
    fillFour(header);
    QSignalSpy clicked(&header, SIGNAL(clicked(int)));
    pressAt(&header, at(x));
    dragTo(&header, at(x + 5));
    releaseAt(&header, at(x + 5));
    QCOMPARE(header.sectionSize(0), resizes ? 55 : 50);
    QCOMPARE(clicked.count(), resizes ? 0 : 1);
}

void TstCVHeader::resizeStopsAtMinimum()
{
    CVHeader header;
    fillFour(header);
    QSignalSpy changed(&header, SIGNAL(layoutChanged()));
    pressAt(&header, at(100));
    dragTo(&header, at(10));
    QCOMPARE(header.sectionSize(1), 20);
    // The handle stays where the section reached its minimum, at content x 70.
    dragTo(&header, at(60));
    QCOMPARE(header.sectionSize(1), 20);
    dragTo(&header, at(68));
    QCOMPARE(header.sectionSize(1), 20);
    dragTo(&header, at(80));
    QCOMPARE(header.sectionSize(1), 30);
    releaseAt(&header, at(80));
    QVERIFY(changed.count() > 0);
    QCOMPARE(header.sectionPos(2), 80);
}

void TstCVHeader::reorder_data()
{
    QTest::addColumn<int>("dropX");
    QTest::addColumn<QVector<int>>("expected");

    // The third section (x 100 to 149) is dragged; boundaries lie at 0, 50, 100, 150, 200.
    QTest::newRow("boundary 0") << 3 << QVector<int>({2, 0, 1, 3});
    QTest::newRow("boundary 1") << 52 << QVector<int>({0, 2, 1, 3});
    QTest::newRow("halfway between 1 and 2") << 75 << QVector<int>({0, 2, 1, 3});
    QTest::newRow("boundary 2") << 98 << QVector<int>({0, 1, 2, 3});
    QTest::newRow("boundary 3") << 148 << QVector<int>({0, 1, 2, 3});
    QTest::newRow("boundary 4") << 199 << QVector<int>({0, 1, 3, 2});
}

void TstCVHeader::reorder()
{
    QFETCH(int, dropX);
    QFETCH(QVector<int>, expected);

    CVHeader header;
    fillFour(header);
    QSignalSpy clicked(&header, SIGNAL(clicked(int)));
    pressAt(&header, at(120));
    dragTo(&header, at(120 + QApplication::startDragDistance() + 2));
    dragTo(&header, at(dropX));
    header.repaint();
    releaseAt(&header, at(dropX));
    QCOMPARE(visualOrder(header), expected);
    QCOMPARE(clicked.count(), 0);
}

void TstCVHeader::releaseWithoutTargetKeepsOrder()
{
    CVHeader header;
    fillFour(header);
    // A whole move first leaves a target of its own behind.
    pressAt(&header, at(120));
    dragTo(&header, at(120 + QApplication::startDragDistance() + 2));
    dragTo(&header, at(3));
    releaseAt(&header, at(3));
    QCOMPARE(visualOrder(header), QVector<int>({2, 0, 1, 3}));

    QSignalSpy changed(&header, SIGNAL(layoutChanged()));
    QSignalSpy clicked(&header, SIGNAL(clicked(int)));
    pressAt(&header, at(170));
    dragTo(&header, at(170 + QApplication::startDragDistance() + 2));
    header.repaint();
    releaseAt(&header, at(190));
    QCOMPARE(visualOrder(header), QVector<int>({2, 0, 1, 3}));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(clicked.count(), 0);
}

void TstCVHeader::singleVisibleSectionEndsInClick()
{
    CVHeader header;
    header.setStretchMode(CVHeader::StretchNone);
    header.addSection(QStringLiteral("Only"), 150);
    header.resize(200, sectionHeight);
    header.show();
    QSignalSpy clicked(&header, SIGNAL(clicked(int)));
    pressAt(&header, at(20));
    dragTo(&header, at(120));
    releaseAt(&header, at(180));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().first().toInt(), 0);
}

void TstCVHeader::stretchFirstAbsorbsHiddenWidth()
{
    CVHeader header;
    header.addSection(QStringLiteral("A"), 50);
    header.addSection(QStringLiteral("B"), 60);
    header.addSection(QStringLiteral("C"), 70);
    header.resize(300, sectionHeight);
    header.show();
    QCOMPARE(header.sectionSize(0), 170);

    QSignalSpy changed(&header, SIGNAL(layoutChanged()));
    header.setSectionVisible(1, false);
    QCOMPARE(header.sectionSize(0), 230);
    QCOMPARE(changed.count(), 1);
    header.setSectionVisible(1, true);
    QCOMPARE(header.sectionSize(0), 170);
    QCOMPARE(visualOrder(header), QVector<int>({0, 1, 2}));

    // Narrower than the sections: the first keeps its preferred width.
    header.resize(100, sectionHeight);
    QCOMPARE(header.sectionSize(0), 50);
    header.setSectionVisible(2, false);
    QCOMPARE(header.sectionSize(0), 120);
    header.setSectionVisible(2, true);
    QCOMPARE(header.sectionSize(0), 50);
}

void TstCVHeader::stretchLast()
{
    CVHeader header;
    header.setStretchMode(CVHeader::StretchLast);
    header.addSection(QStringLiteral("A"), 50);
    header.addSection(QStringLiteral("B"), 60);
    header.resize(200, sectionHeight);
    header.show();
    QCOMPARE(header.stretchSection(), 1);
    QCOMPARE(header.sectionSize(0), 50);
    QCOMPARE(header.sectionSize(1), 150);
    QCOMPARE(header.sizeHint().width(), 200);
}

void TstCVHeader::showSectionPosition_data()
{
    QTest::addColumn<QVector<int>>("visible");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QVector<int>>("expected");

    QTest::newRow("section 5 of two visible goes last") << QVector<int>({0, 1}) << 5
                                                        << QVector<int>({0, 1, 5});
    QTest::newRow("section 1 of three visible goes second") << QVector<int>({0, 2, 3}) << 1
                                                            << QVector<int>({0, 1, 2, 3});
    QTest::newRow("section 0 goes first") << QVector<int>({4, 2}) << 0
                                          << QVector<int>({0, 4, 2});
}

void TstCVHeader::showSectionPosition()
{
    QFETCH(QVector<int>, visible);
    QFETCH(int, shown);
    QFETCH(QVector<int>, expected);

    CVHeader header;
    header.setStretchMode(CVHeader::StretchNone);
    for (int i = 0; i < 6; ++i)
        header.addSection(QString::number(i), 30, Qt::AlignLeft, false);
    for (int section : visible)
        header.setSectionVisible(section, true);
    header.setSectionVisible(shown, true);
    QCOMPARE(visualOrder(header), expected);
}

void TstCVHeader::lastVisibleSectionStays()
{
    CVHeader header;
    header.addSection(QStringLiteral("A"), 50);
    header.addSection(QStringLiteral("B"), 50);
    header.resize(200, sectionHeight);
    header.show();
    header.setSectionVisible(0, false);
    QSignalSpy changed(&header, SIGNAL(layoutChanged()));
    header.setSectionVisible(1, false);
    QCOMPARE(visualOrder(header), QVector<int>({1}));
    QCOMPARE(changed.count(), 0);
}

void TstCVHeader::contextMenu()
{
    CVHeader header;
    fillFour(header);
    QSignalSpy fit(&header, SIGNAL(fitContentsOfColumns()));

    withContextMenu(header, [](QMenu *menu) {
        const QList<QAction *> actions = menu->actions();
        QCOMPARE(actions.size(), 6);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("Fit Contents Of All Columns"));
        QVERIFY(actions.at(1)->isSeparator());
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(actions.at(2 + i)->text(), QStringLiteral("S%1").arg(i));
            QVERIFY(actions.at(2 + i)->isChecked());
            QCOMPARE(actions.at(2 + i)->data().toInt(), i);
        }
        chooseMenuEntry(menu, QStringLiteral("S2"));
    });
    QVERIFY(!header.isSectionVisible(2));

    withContextMenu(header, [](QMenu *menu) {
        QVERIFY(!menu->actions().at(4)->isChecked());
        chooseMenuEntry(menu, QStringLiteral("Fit Contents Of All Columns"));
    });
    QCOMPARE(fit.count(), 1);

    withContextMenu(header, [](QMenu *menu) { chooseMenuEntry(menu, QStringLiteral("S2")); });
    QCOMPARE(visualOrder(header), QVector<int>({0, 1, 2, 3}));

    // Hiding the only visible section from the menu does nothing; it is offered checked again.
    for (int section : {1, 2, 3})
        header.setSectionVisible(section, false);
    withContextMenu(header, [](QMenu *menu) { chooseMenuEntry(menu, QStringLiteral("S0")); });
    QCOMPARE(visualOrder(header), QVector<int>({0}));
    withContextMenu(header, [](QMenu *menu) {
        QVERIFY(menu->actions().at(2)->isChecked());
        QTest::keyClick(menu, Qt::Key_Escape);
    });
}

void TstCVHeader::sortIndicator()
{
    CVHeader header;
    header.addSection(QStringLiteral("Name"), 200);
    header.addSection(QStringLiteral("A rather long column title"), 20);
    header.resize(300, sectionHeight);
    header.show();
    QCOMPARE(header.sortSection(), 0);
    QSignalSpy changed(&header, SIGNAL(layoutChanged()));

    header.setSortIndicator(0, true);
    QVERIFY(header.isSortDescending());
    QCOMPARE(header.sectionSize(0), 280);

    // The narrow section is widened to hold its title and arrow; the stretch section pays.
    header.setSortIndicator(1, false);
    QCOMPARE(header.sortSection(), 1);
    const int widened = header.sectionSize(1);
    QVERIFY(widened > header.fontMetrics().horizontalAdvance(header.sectionLabel(1)));
    QCOMPARE(header.sectionSize(0), 280 - (widened - 20));
    QCOMPARE(changed.count(), 0);

    header.setSortIndicator(-1, false);
    QCOMPARE(header.sortSection(), -1);
    QCOMPARE(header.sectionSize(1), widened);
    header.repaint();
}

void TstCVHeader::handleDoubleClick()
{
    CVHeader header;
    fillFour(header);
    QSignalSpy doubleClicked(&header, SIGNAL(resizeHandleDoubleClicked(int)));
    sendMouse(&header, QEvent::MouseButtonDblClick, at(101), Qt::LeftButton, Qt::LeftButton);
    sendMouse(&header, QEvent::MouseButtonDblClick, at(125), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(doubleClicked.count(), 1);
    QCOMPARE(doubleClicked.first().first().toInt(), 1);
}

void TstCVHeader::toolTips()
{
    CVHeader header;
    header.setStretchMode(CVHeader::StretchNone);
    header.addSection(QStringLiteral("Fits"), 150);
    header.addSection(QStringLiteral("A title far too long for its section"), 40);
    header.addSection(QStringLiteral("Own"), 150);
    header.setSectionToolTip(2, QStringLiteral("Own tip"));
    header.resize(400, sectionHeight);
    header.show();
    QVERIFY(QTest::qWaitForWindowExposed(&header));

    auto tipAt = [&header](int x) {
        QHelpEvent event(QEvent::ToolTip, at(x), header.mapToGlobal(at(x)));
        QApplication::sendEvent(&header, &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tipAt(170), QStringLiteral("A title far too long for its section"));
    QCOMPARE(tipAt(250), QStringLiteral("Own tip"));
    tipAt(60);
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TstCVHeader::saveAndRestoreLayout()
{
    {
        CVHeader header;
        fillFour(header);
        header.restoreLayout(QStringLiteral("roundTrip"));
        header.resizeSection(0, 80);
        header.setSectionVisible(3, false);
        // Section 1 now spans x 80 to 129.
        pressAt(&header, at(90));
        dragTo(&header, at(90 + QApplication::startDragDistance() + 2));
        dragTo(&header, at(3));
        releaseAt(&header, at(3));
        QCOMPARE(visualOrder(header), QVector<int>({1, 0, 2}));
    }
    QSettings settings;
    settings.beginGroup(QStringLiteral("roundTrip"));
    QCOMPARE(settings.value(QStringLiteral("positions")).toStringList(),
             QStringList({QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("2"),
                          QStringLiteral("-1")}));
    settings.endGroup();

    CVHeader restored;
    restored.setStretchMode(CVHeader::StretchNone);
    for (int i = 0; i < 4; ++i)
        restored.addSection(QStringLiteral("S%1").arg(i), 50);
    QSignalSpy changed(&restored, SIGNAL(layoutChanged()));
    restored.restoreLayout(QStringLiteral("roundTrip"));
    QCOMPARE(visualOrder(restored), QVector<int>({1, 0, 2}));
    QCOMPARE(restored.sectionSize(0), 80);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(restored.settingsGroup(), QStringLiteral("roundTrip"));
}

void TstCVHeader::restoreLayout_data()
{
    QTest::addColumn<QVariant>("widths");
    QTest::addColumn<QVariant>("positions");
    QTest::addColumn<QVector<int>>("order");
    QTest::addColumn<QVector<int>>("sizes");

    QTest::newRow("positions 1,-1,0") << QVariant(QVariantList({70, 80, 90}))
                                      << QVariant(QVariantList({1, -1, 0}))
                                      << QVector<int>({2, 0}) << QVector<int>({70, 80, 90});
    QTest::newRow("no positions") << QVariant(QVariantList({70, 80, 90})) << QVariant()
                                  << QVector<int>({0, 1, 2}) << QVector<int>({50, 50, 50});
    QTest::newRow("malformed positions") << QVariant() << QVariant(QStringLiteral("x"))
                                         << QVector<int>({0, 1, 2})
                                         << QVector<int>({50, 50, 50});
    QTest::newRow("fewer positions than sections") << QVariant(QVariantList({70, 80, 90}))
                                                   << QVariant(QVariantList({1, 0}))
                                                   << QVector<int>({1, 0})
                                                   << QVector<int>({70, 80, 50});
    QTest::newRow("more positions than sections") << QVariant(QVariantList({70, 80, 90, 99}))
                                                  << QVariant(QVariantList({2, 1, 0, 3}))
                                                  << QVector<int>({2, 1, 0})
                                                  << QVector<int>({70, 80, 90});
    QTest::newRow("position out of range") << QVariant(QVariantList({70, 80, 90}))
                                           << QVariant(QVariantList({0, 7, 1}))
                                           << QVector<int>({0, 2})
                                           << QVector<int>({70, 80, 90});
    QTest::newRow("position taken twice") << QVariant(QVariantList({70, 80, 90}))
                                          << QVariant(QVariantList({0, 0, 1}))
                                          << QVector<int>({0, 2})
                                          << QVector<int>({70, 80, 90});
    QTest::newRow("fewer widths") << QVariant(QVariantList({70}))
                                  << QVariant(QVariantList({0, 1, 2}))
                                  << QVector<int>({0, 1, 2}) << QVector<int>({70, 50, 50});
    QTest::newRow("width below minimum") << QVariant(QVariantList({5, -3, 90}))
                                         << QVariant(QVariantList({0, 1, 2}))
                                         << QVector<int>({0, 1, 2})
                                         << QVector<int>({50, 50, 90});
    QTest::newRow("width not a number") << QVariant(QVariantList({QStringLiteral("wide"), 60}))
                                        << QVariant(QVariantList({0, 1, 2}))
                                        << QVector<int>({0, 1, 2})
                                        << QVector<int>({50, 60, 50});
}

void TstCVHeader::restoreLayout()
{
    QFETCH(QVariant, widths);
    QFETCH(QVariant, positions);
    QFETCH(QVector<int>, order);
    QFETCH(QVector<int>, sizes);

    const QString group = QStringLiteral("restore-%1").arg(QTest::currentDataTag());
    {
        QSettings settings;
        settings.beginGroup(group);
        if (widths.isValid())
            settings.setValue(QStringLiteral("widths"), widths);
        if (positions.isValid())
            settings.setValue(QStringLiteral("positions"), positions);
    }

    CVHeader header;
    header.setStretchMode(CVHeader::StretchNone);
    for (int i = 0; i < 3; ++i)
        header.addSection(QStringLiteral("S%1").arg(i), 50);
    header.restoreLayout(group);
    QCOMPARE(visualOrder(header), order);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(header.sectionSize(i), sizes.at(i));
    header.resize(300, sectionHeight);
    header.show();
    header.repaint();
}

QTEST_MAIN(TstCVHeader)
#include "tst_cvheader.moc"
