#include "viewstesting.h"

#include "canvas.h"
#include "canvasview.h"
#include "page.h"
#include "pagemodel.h"
#include "reportsidebar.h"
#include "reportview.h"
#include "reportwidget.h"
#include "tasktreemodel.h"
#include "template.h"
#include "zoomcontrol.h"

#include <QAction>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsWidget>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

using namespace CVReportView;

namespace {

// A finished run of /data/traffic.week.rdx whose pages the viewer shows.
class ReportFixture
{
public:
    ReportFixture() : tpl(&tasks)
    {
        tpl.url = QUrl::fromLocalFile(QStringLiteral("/data/traffic.week.rdx"));
        view.reset(new ReportView(&window, &tpl));
        sideBar = static_cast<ReportSideBar *>(view->sideBar());
        widget = view->reportWidget();
        pageEdit = widget->findChild<QLineEdit *>();
        for (QLabel *label : widget->findChildren<QLabel *>()) {
            if (label->text() != QLatin1String("Page") && label->text() != QLatin1String("Zoom"))
                countLabel = label;
        }
        for (QToolButton *button : widget->findChildren<QToolButton *>())
            buttons.insert(button->toolTip(), button);
    }

    // Pages of the given sizes, each with its number written on it; the template owns them.
    QList<TemplatePage *> addPages(const QList<QSizeF> &sizes)
    {
        QList<TemplatePage *> made;
        for (const QSizeF &size : sizes) {
            auto *page = new Page(&tpl);
            page->setSceneRect(QRectF(QPointF(0, 0), size));
            page->addSimpleText(QStringLiteral("Report page %1").arg(tpl.pages.size() + 1),
                                QFont(QStringLiteral("Sans"), 24))
                ->setPos(40, 40);
            tpl.pages << page;
            made << page;
        }
        return made;
    }

    int shownPage() const
    {
        return tpl.pages.indexOf(static_cast<TemplatePage *>(widget->canvas->page()));
    }

    bool enabled(const QString &toolTip) const { return buttons.value(toolTip)->isEnabled(); }

    ViewsTestEnv env;
    TaskTreeModel tasks;
    Template tpl;
    FakeMainWindow window;
    std::unique_ptr<ReportView> view;
    ReportSideBar *sideBar = nullptr;
    ReportWidget *widget = nullptr;
    QLineEdit *pageEdit = nullptr;
    QLabel *countLabel = nullptr;
    QMap<QString, QToolButton *> buttons;
};

QString pdfText(const QString &file)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), { file, QStringLiteral("-") });
    tool.waitForFinished();
    return QString::fromUtf8(tool.readAllStandardOutput());
}

int pdfPageCount(const QString &file)
{
    QProcess tool;
    tool.start(QStringLiteral("pdfinfo"), { file });
    tool.waitForFinished();
    const QString info = QString::fromUtf8(tool.readAllStandardOutput());
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// A page whose content is still queued until it settles, as a chart waiting for its rebuild.
class QueuedContentPage : public TemplatePage
{
public:
    QueuedContentPage() { setSceneRect(0, 0, 200, 300); }
    void setMargins(qreal, qreal, qreal, qreal) override {}
    void parsePage(const QDomNode &, const QPersistentModelIndex &) override {}
    void settle() override
    {
        if (items().isEmpty())
            addRect(sceneRect(), QPen(Qt::NoPen), QBrush(Qt::black));
    }
};

} // namespace

class TstReportView : public QObject
{
    Q_OBJECT

private slots:
    void nameIconAndNoActions();
    void pageModelRows();
    void thumbnailsTakeTheFirstPageShape();
    void thumbnailsShowQueuedContent();
    void resetShowsTheFirstPage();
    void emptyResetKeepsTheShownPage();
    void navigation();
    void pageEditAcceptsOnlyPagesOfTheReport_data();
    void pageEditAcceptsOnlyPagesOfTheReport();
    void pageListAndWidgetFollowEachOther();
    void activatedThumbnailIsShown();
    void statusDisablesTheViewer_data();
    void statusDisablesTheViewer();
    void commandLineExportEndsAfterTheReset();
    void savePDFWritesEveryPage();
    void savePDFCancelledWritesNothing();
    void savePDFThatCannotBeWrittenSaysSo();
    void imageExportOfNoLayoutItemIsLogged();
    void imageExportWritesTheItem();
    void zoomControlFollowsTheCanvas();
};

void TstReportView::nameIconAndNoActions()
{
    ReportFixture f;
    QCOMPARE(f.view->name(), QStringLiteral("Viewer"));
    QVERIFY(!f.view->icon().isNull());
    QVERIFY(f.view->toolBarActions().isEmpty());
    QVERIFY(f.view->fileMenuActions().isEmpty());
    QVERIFY(f.view->menus().isEmpty());
    QVERIFY(!f.view->isModified());
    QVERIFY(f.view->confirmClose());
    QCOMPARE(f.view->currentDocument(), QStringLiteral("file:///data/traffic.week.rdx"));
    QCOMPARE(f.view->sideBar(), f.sideBar);
}

void TstReportView::pageModelRows()
{
    ReportFixture f;
    PageModel model;
    QCOMPARE(model.rowCount(), 0);
    model.setPages(f.addPages({ QSizeF(200, 300), QSizeF(200, 300), QSizeF(200, 300) }));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Page 1"));
    QCOMPARE(model.index(2, 0).data().toString(), QStringLiteral("Page 3"));
    QVERIFY(!model.index(0, 0).data(Qt::ToolTipRole).isValid());
    QVERIFY(!model.headerData(0, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model.data(model.index(3, 0)).isValid());
    model.setPages({});
    QCOMPARE(model.rowCount(), 0);
}

void TstReportView::thumbnailsTakeTheFirstPageShape()
{
    ReportFixture f;
    PageModel model;
    model.setPages(f.addPages({ QSizeF(400, 600), QSizeF(800, 300) }));
    for (int row = 0; row < 2; ++row) {
        const QPixmap thumbnail = model.index(row, 0).data(Qt::DecorationRole).value<QPixmap>();
        QCOMPARE(thumbnail.size(), QSize(100, 150));
    }
}

void TstReportView::thumbnailsShowQueuedContent()
{
    QueuedContentPage page;
    PageModel model;
    model.setPages({ &page });
    const QImage thumbnail =
        model.index(0, 0).data(Qt::DecorationRole).value<QPixmap>().toImage();
    QCOMPARE(thumbnail.pixelColor(50, 75), QColor(Qt::black));
}

void TstReportView::resetShowsTheFirstPage()
{
    ReportFixture f;
    QSignalSpy changed(f.widget, &ReportWidget::pageChanged);
    f.view->resetCanvas(f.addPages({ QSizeF(200, 300), QSizeF(200, 300), QSizeF(200, 300) }));
    QCOMPARE(f.shownPage(), 0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toInt(), 0);
    QCOMPARE(f.sideBar->pageModel()->rowCount(), 3);
    // The list is refilled after the page was shown, so it has no current row.
    QVERIFY(!f.sideBar->pageList()->currentIndex().isValid());
    QCOMPARE(f.pageEdit->text(), QStringLiteral("1"));
    QCOMPARE(f.countLabel->text(), QStringLiteral("of 3"));
    QVERIFY(!f.enabled(QStringLiteral("First page")));
    QVERIFY(!f.enabled(QStringLiteral("Previous page")));
    QVERIFY(f.enabled(QStringLiteral("Next page")));
    QVERIFY(f.enabled(QStringLiteral("Last page")));
    QCOMPARE(f.window.exportsEnded, 0);
}

void TstReportView::emptyResetKeepsTheShownPage()
{
    ReportFixture f;
    f.view->resetCanvas(f.addPages({ QSizeF(200, 300), QSizeF(200, 300) }));
    Page *shown = f.widget->canvas->page();
    QSignalSpy changed(f.widget, &ReportWidget::pageChanged);
    f.view->resetCanvas({});
    QCOMPARE(f.widget->canvas->page(), shown);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toInt(), -1);
    QCOMPARE(f.countLabel->text(), QStringLiteral("of 2"));
    QCOMPARE(f.sideBar->pageModel()->rowCount(), 0);
    // With the page shown no longer in the list, the arrows do nothing.
    f.widget->nextPage();
    f.widget->previousPage();
    QCOMPARE(f.widget->canvas->page(), shown);
}

void TstReportView::navigation()
{
    ReportFixture f;
    f.view->resetCanvas(f.addPages({ QSizeF(200, 300), QSizeF(200, 300), QSizeF(200, 300) }));
    QTest::mouseClick(f.buttons.value(QStringLiteral("Next page")), Qt::LeftButton);
    QCOMPARE(f.shownPage(), 1);
    QCOMPARE(f.pageEdit->text(), QStringLiteral("2"));
    QVERIFY(f.enabled(QStringLiteral("Previous page")));
    QTest::mouseClick(f.buttons.value(QStringLiteral("Last page")), Qt::LeftButton);
    QCOMPARE(f.shownPage(), 2);
    QVERIFY(!f.enabled(QStringLiteral("Next page")));
    QSignalSpy changed(f.widget, &ReportWidget::pageChanged);
    f.widget->nextPage();
    QCOMPARE(f.shownPage(), 2);
    QCOMPARE(changed.count(), 0);
    f.widget->previousPage();
    QCOMPARE(f.shownPage(), 1);
    QTest::mouseClick(f.buttons.value(QStringLiteral("First page")), Qt::LeftButton);
    QCOMPARE(f.shownPage(), 0);
    f.widget->previousPage();
    QCOMPARE(f.shownPage(), 0);
    // A page that does not exist leaves the page shown and says so.
    f.widget->changePage(7);
    QCOMPARE(f.shownPage(), 0);
    QCOMPARE(changed.last().first().toInt(), -1);
}

void TstReportView::pageEditAcceptsOnlyPagesOfTheReport_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("shown");
    QTest::newRow("2") << QStringLiteral("2") << 1;
    QTest::newRow("3") << QStringLiteral("3") << 2;
    QTest::newRow("4") << QStringLiteral("4") << 0;
    QTest::newRow("0") << QStringLiteral("0") << 0;
    QTest::newRow("x") << QStringLiteral("x") << 0;
}

void TstReportView::pageEditAcceptsOnlyPagesOfTheReport()
{
    QFETCH(QString, typed);
    QFETCH(int, shown);
    ReportFixture f;
    f.view->resetCanvas(f.addPages({ QSizeF(200, 300), QSizeF(200, 300), QSizeF(200, 300) }));
    const QIntValidator *validator = qobject_cast<const QIntValidator *>(f.pageEdit->validator());
    QCOMPARE(validator->bottom(), 1);
    QCOMPARE(validator->top(), 3);
    f.pageEdit->setText(typed);
    QMetaObject::invokeMethod(f.widget, "onPageEditFinished");
    QCOMPARE(f.shownPage(), shown);
}

void TstReportView::pageListAndWidgetFollowEachOther()
{
    ReportFixture f;
    f.view->resetCanvas(f.addPages({ QSizeF(200, 300), QSizeF(200, 300), QSizeF(200, 300) }));
    QListView *list = f.sideBar->pageList();
    emit list->activated(f.sideBar->pageModel()->index(2, 0));
    QCOMPARE(f.shownPage(), 2);
    QCOMPARE(list->currentIndex().row(), 2);
    f.widget->firstPage();
    QCOMPARE(list->currentIndex().row(), 0);
}

// A thumbnail shows its page when it is activated, as the style activates list items: a
// double click (or a single click where the style says so) or Return.
void TstReportView::activatedThumbnailIsShown()
{
    ReportFixture f;
    f.view->resetCanvas(f.addPages({ QSizeF(200, 300), QSizeF(200, 300), QSizeF(200, 300) }));
    QListView *list = f.sideBar->pageList();
    // The side bar on top of the main window's other children, as the window's stack puts it.
    f.window.resize(800, 600);
    f.sideBar->setGeometry(0, 0, 200, 600);
    f.sideBar->raise();
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    const QPoint third = list->visualRect(f.sideBar->pageModel()->index(2, 0)).center();
    // A double click: the press and release of the first click, then the second.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, third);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, third);
    QCOMPARE(f.shownPage(), 2);
    const QPoint second = list->visualRect(f.sideBar->pageModel()->index(1, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second);
    const bool singleClick =
        list->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, list);
    QCOMPARE(f.shownPage(), singleClick ? 1 : 2);
    QCOMPARE(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(f.shownPage(), 0);
}

void TstReportView::statusDisablesTheViewer_data()
{
    addRunStatusRows();
}

void TstReportView::statusDisablesTheViewer()
{
    QFETCH(int, status);
    QFETCH(bool, enabled);
    ReportFixture f;
    f.view->statusChanged(Template::StatusStarted);
    f.view->statusChanged(Template::Status(status));
    QCOMPARE(f.widget->isEnabled(), enabled);
    QCOMPARE(f.sideBar->isEnabled(), enabled);
}

void TstReportView::commandLineExportEndsAfterTheReset()
{
    ReportFixture f;
    f.window.mode = 1;
    f.view->resetCanvas(f.addPages({ QSizeF(200, 300) }));
    QCOMPARE(f.window.exportsEnded, 1);
}

void TstReportView::savePDFWritesEveryPage()
{
    ReportFixture f;
    f.view->resetCanvas(f.addPages({ QSizeF(595, 842), QSizeF(595, 842) }));
    QString proposal;
    const QString target = f.env.path(QStringLiteral("reports/week.pdf"));
    QDir().mkpath(QFileInfo(target).path());
    Answer::fileDialog(target, &proposal);
    f.view->savePDF();
    QCOMPARE(proposal, f.env.home() + QStringLiteral("/traffic.pdf"));
    QCOMPARE(pdfPageCount(target), 2);
    const QString text = pdfText(target);
    QVERIFY2(text.contains(QStringLiteral("Report page 1")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Report page 2")), qPrintable(text));
    QVERIFY(text.indexOf(QStringLiteral("Report page 1"))
            < text.indexOf(QStringLiteral("Report page 2")));
    QCOMPARE(QSettings().value(QStringLiteral("Reports/FileDialogDir")).toString(),
             QFileInfo(target).absolutePath());

    // The next proposal starts in the folder chosen last.
    Answer::fileDialog(QString(), &proposal);
    f.view->savePDF();
    QCOMPARE(proposal, QFileInfo(target).absolutePath() + QStringLiteral("/traffic.pdf"));
}

void TstReportView::savePDFCancelledWritesNothing()
{
    ReportFixture f;
    f.view->resetCanvas(f.addPages({ QSizeF(595, 842) }));
    Answer::fileDialog(QString());
    f.view->savePDF();
    QVERIFY(QDir(f.env.home()).entryList(QDir::Files).isEmpty());
    QVERIFY(!QSettings().contains(QStringLiteral("Reports/FileDialogDir")));
}

// A file the folder refuses is not taken for written: the user is told, and no file is left.
void TstReportView::savePDFThatCannotBeWrittenSaysSo()
{
    ReportFixture f;
    f.view->resetCanvas(f.addPages({ QSizeF(595, 842) }));
    const QString target = f.env.path(QStringLiteral("missing/week.pdf"));
    Answer::fileDialog(target);
    Answer::Box seen;
    Answer::messageBox(QStringLiteral("OK"), &seen);
    f.view->savePDF();
    QCOMPARE(seen.title, QStringLiteral("Corvane - Export PDF"));
    QVERIFY2(seen.text.startsWith(QStringLiteral("The PDF file %1 could not be written: ")
                                          .arg(target)),
             qPrintable(seen.text));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QVERIFY(!QFile::exists(target));
    QVERIFY(f.env.logContains(QStringLiteral("Unable to write the PDF file %1: ").arg(target)));
}

void TstReportView::imageExportOfNoLayoutItemIsLogged()
{
    ReportFixture f;
    QList<TemplatePage *> pages = f.addPages({ QSizeF(200, 300) });
    f.view->resetCanvas(pages);
    f.view->onExportGraphics(nullptr);
    QVERIFY(f.env.logContains(QStringLiteral("Unable to retrieve graphics object for export.")));
    const int mark = f.env.logMark();
    QGraphicsRectItem *plain = static_cast<Page *>(pages.first())->addRect(0, 0, 10, 10);
    f.view->onExportGraphics(plain);
    QVERIFY(f.env.logSince(mark).contains(
        QStringLiteral("Unable to retrieve graphics object for export.")));
}

void TstReportView::imageExportWritesTheItem()
{
    ReportFixture f;
    QList<TemplatePage *> pages = f.addPages({ QSizeF(400, 400) });
    f.view->resetCanvas(pages);
    auto *block = new QGraphicsWidget(static_cast<Page *>(pages.first())->root());
    block->setGeometry(10, 20, 120.7, 80.2);
    const QString target = f.env.path(QStringLiteral("block.png"));
    QString proposal;
    Answer::fileDialog(target, &proposal);
    emit f.widget->canvas->itemExport(block);
    QCOMPARE(proposal, f.env.home());
    QImage written(target);
    QCOMPARE(written.size(), QSize(120, 80));
}

void TstReportView::zoomControlFollowsTheCanvas()
{
    ReportFixture f;
    ZoomControl *control = f.widget->findChild<ZoomControl *>();
    QSpinBox *spin = control->spinBox();
    QCOMPARE(spin->value(), 100);
    QCOMPARE(spin->minimum(), 25);
    QCOMPARE(spin->maximum(), 6400);
    spin->stepUp();
    QCOMPARE(f.widget->canvas->zoom(), 1.25);
    spin->stepUp();
    QCOMPARE(f.widget->canvas->zoom(), 1.5);

    f.widget->canvas->setZoom(0.1);
    QCOMPARE(spin->value(), 25);
    f.widget->canvas->setZoom(100);
    QCOMPARE(spin->value(), 6400);

    QStringList presets;
    for (QAction *action : spin->actions())
        presets << action->text();
    QCOMPARE(presets, (QStringList{ "400%", "300%", "250%", "200%", "150%", "100%", "75%",
                                    "50%", "25%" }));
    f.widget->canvas->setZoom(4);
    spin->actions().last()->trigger();
    QCOMPARE(f.widget->canvas->zoom(), 0.25);
    QCOMPARE(spin->value(), 25);
}

QTEST_MAIN(TstReportView)
#include "tst_reportview.moc"
