#include "editortab.h"
#include "editortestenv.h"
#include "elementviewmodel.h"

#include <QListView>
#include <QMimeData>
#include <QToolBox>
#include <QtTest>

using namespace CVReportView;

namespace {

QStandardItem *entry(const ElementViewModel *model, const QString &name)
{
    const QList<QStandardItem *> found = model->findItems(name);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

// The element palette: its four pages, the 49 entries with their texts, what activating an
// entry asks to insert and what a drag carries.
class TstEditorTab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pages();
    void entries_data();
    void entries();
    void everyEntry();
    void activation_data();
    void activation();
    void dragData();
    void dragOfSeveralEntries();

private:
    const ElementViewModel *model(const QString &page) const;

    EditorTestEnv env;
    std::unique_ptr<EditorTab> palette;
};

void TstEditorTab::initTestCase()
{
    QVERIFY(env.isValid());
    palette.reset(new EditorTab);
}

const ElementViewModel *TstEditorTab::model(const QString &page) const
{
    if (page == "User Input")
        return palette->inputsModel();
    if (page == "Datasources")
        return palette->sourcesModel();
    if (page == "Visual Content")
        return palette->pagesModel();
    return palette->otherModel();
}

void TstEditorTab::pages()
{
    QCOMPARE(palette->objectName(), QStringLiteral("EditorTab"));
    const QToolBox *toolbox = palette->findChild<QToolBox *>("m_toolbox");
    QVERIFY(toolbox);
    QCOMPARE(toolbox->count(), 4);
    QCOMPARE(toolbox->itemText(0), QStringLiteral("Other"));
    QCOMPARE(toolbox->itemText(1), QStringLiteral("User Input"));
    QCOMPARE(toolbox->itemText(2), QStringLiteral("Datasources"));
    QCOMPARE(toolbox->itemText(3), QStringLiteral("Visual Content"));
    QCOMPARE(toolbox->currentIndex(), 0);
    QCOMPARE(toolbox->itemToolTip(1),
             QStringLiteral("Input elements allows user data to be entered into the template."));
    const QStringList views = { "m_otherview", "m_inputsview", "m_sourcesview", "m_pagesview" };
    const QList<const ElementViewModel *> models = { palette->otherModel(), palette->inputsModel(),
                                                     palette->sourcesModel(),
                                                     palette->pagesModel() };
    for (int i = 0; i < views.size(); ++i) {
        const QListView *view = palette->findChild<QListView *>(views.at(i));
        QVERIFY2(view, qPrintable(views.at(i)));
        QCOMPARE(view->model(), models.at(i));
        QVERIFY(view->dragEnabled());
        QCOMPARE(view->dragDropMode(), QAbstractItemView::DragOnly);
        QCOMPARE(view->spacing(), 5);
    }
    QCOMPARE(palette->inputsModel()->rowCount(), 5);
    QCOMPARE(palette->sourcesModel()->rowCount(), 14);
    QCOMPARE(palette->pagesModel()->rowCount(), 21);
    QCOMPARE(palette->otherModel()->rowCount(), 9);
}

void TstEditorTab::entries_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hasIcon");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("Text Input") << "User Input" << 1 << "Text Input" << true
                                << "Allows user input of arbitrary text data."
                                << QStringList("<Input type=\"text\" label=\"\" id=\"\" "
                                               "default=\"\"/>");
    QTest::newRow("Sources") << "Datasources" << 0 << "Sources" << true
                             << "Holds source defintion elements."
                             << QStringList({ "<Sources>\n", "</Sources>" });
    QTest::newRow("Item Data Source")
            << "Datasources" << 11 << "Item Data Source" << true
            << "Uses a statistics server as a source for single item data."
            << QStringList("<Source type=\"item\" id=\"\" server=\"\" path=\"\" interval=\"\" />");
    // The book's paper size goes by the name the template engine reads.
    QTest::newRow("Book") << "Visual Content" << 0 << "Book" << true
                          << "Book elements holds pages with visual content."
                          << QStringList({ "<Book orientation=\"portrait\" papersize=\"a4\">\n",
                                           "</Book>" });
    QTest::newRow("Level 1 Heading") << "Visual Content" << 2 << "Level 1 Heading" << false
                                     << QString() << QStringList({ "<h1>", "</h1>" });
    QTest::newRow("Level 6 Heading") << "Visual Content" << 7 << "Level 6 Heading" << false
                                     << QString() << QStringList({ "<h6>", "</h6>" });
    QTest::newRow("Text") << "Visual Content" << 9 << "Text" << true << QString()
                          << QStringList({ "<Text>", "</Text>" });
    QTest::newRow("Spacer Item") << "Visual Content" << 18 << "Spacer Item" << true
                                 << "Adds auto-expanding whitespace to the page to eat up empty "
                                    "space."
                                 << QStringList("<Spacer />\n");
    QTest::newRow("Include") << "Other" << 0 << "Include" << true
                             << "The include element is substituted for the contents of an "
                                "external file before the template is executed. Can be used "
                                "anywhere below CorvaneTemplate."
                             << QStringList("<Include url=\"\"/>");
    QTest::newRow("Server") << "Other" << 8 << "Server" << true
                            << "Defines a server with login credentials and version."
                            << QStringList("<Server id=\"\" address=\"\" login=\"\" version=\"\" "
                                           "/>\n");
}

void TstEditorTab::entries()
{
    QFETCH(QString, page);
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(bool, hasIcon);
    QFETCH(QString, toolTip);
    QFETCH(QStringList, texts);
    const QModelIndex index = model(page)->index(row, 0);
    QCOMPARE(index.data(Qt::DisplayRole).toString(), name);
    QCOMPARE(!index.data(Qt::DecorationRole).value<QIcon>().isNull(), hasIcon);
    QCOMPARE(index.data(Qt::ToolTipRole).isValid(), !toolTip.isNull());
    QCOMPARE(index.data(Qt::ToolTipRole).toString(), toolTip);
    QCOMPARE(index.data(Qt::UserRole).toStringList(), texts);
}

void TstEditorTab::everyEntry()
{
    for (const ElementViewModel *page : { palette->inputsModel(), palette->sourcesModel(),
                                          palette->pagesModel(), palette->otherModel() }) {
        for (int row = 0; row < page->rowCount(); ++row) {
            const QStandardItem *item = page->item(row);
            QVERIFY(!item->isEditable());
            QVERIFY(item->isDragEnabled());
            QVERIFY(item->isEnabled());
            QVERIFY2(!item->data(Qt::UserRole).toStringList().isEmpty(),
                     qPrintable(item->text()));
        }
    }
    // The six and eight texts of the analyses.
    const QStringList peak =
            entry(palette->otherModel(), "Peak Analysis")->data(Qt::UserRole).toStringList();
    QCOMPARE(peak.size(), 6);
    QCOMPARE(peak.at(1), QStringLiteral("\t<BusyHours id=\"\" duration=\"\"/>\n"));
    QCOMPARE(entry(palette->otherModel(), "Forecast")->data(Qt::UserRole).toStringList().size(), 8);
}

void TstEditorTab::activation_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("count");

    QTest::newRow("Text Input") << "m_inputsview" << 1 << 1;
    QTest::newRow("Graph Source") << "m_sourcesview" << 2 << 2;
    QTest::newRow("Level 1 Heading") << "m_pagesview" << 2 << 2;
    QTest::newRow("Peak Analysis") << "m_otherview" << 3 << 6;
    QTest::newRow("Forecast") << "m_otherview" << 4 << 8;
}

void TstEditorTab::activation()
{
    QFETCH(QString, view);
    QFETCH(int, row);
    QFETCH(int, count);
    QListView *list = palette->findChild<QListView *>(view);
    QSignalSpy inserted(palette.get(), SIGNAL(insert(QStringList)));
    const QModelIndex index = list->model()->index(row, 0);
    emit list->activated(index);
    QCOMPARE(inserted.size(), 1);
    const QStringList texts = inserted.first().first().toStringList();
    QCOMPARE(texts.size(), count);
    QCOMPARE(texts, index.data(Qt::UserRole).toStringList());
}

void TstEditorTab::dragData()
{
    const ElementViewModel *sources = palette->sourcesModel();
    QCOMPARE(sources->mimeTypes(),
             QStringList({ "application/x-cvtallyscope-template-element", "text/plain" }));
    std::unique_ptr<QMimeData> data(sources->mimeData({ sources->index(0, 0) }));
    QCOMPARE(data->text(), QStringLiteral("<Sources>\n</Sources>"));
    QCOMPARE(data->data("application/x-cvtallyscope-template-element"),
             QByteArray("<Sources>\n</Sources>"));
}

void TstEditorTab::dragOfSeveralEntries()
{
    const ElementViewModel *pages = palette->pagesModel();
    std::unique_ptr<QMimeData> data(
            pages->mimeData({ pages->index(2, 0), QModelIndex(), pages->index(9, 0) }));
    QCOMPARE(data->text(), QStringLiteral("<h1></h1>\n<Text></Text>"));
}

QTEST_MAIN(TstEditorTab)
#include "tst_editortab.moc"
