#include "editorpanel.h"
#include "editortabwidget.h"
#include "editortestenv.h"
#include "menudriver.h"
#include "templateeditor.h"

#include <QLineEdit>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>

using namespace CVReportView;

// The editor tabs' context menu, and the panel under them that holds the find/replace bar.
class TstEditorTabWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void contextMenu_data();
    void contextMenu();
    void panelCloseButtonHides();
    void panelSearchesItsEditor();

private:
    QPoint tabPoint(int index) const;

    EditorTestEnv env;
    std::unique_ptr<EditorTabWidget> tabs;
};

void TstEditorTabWidget::initTestCase()
{
    QVERIFY(env.isValid());
}

void TstEditorTabWidget::init()
{
    tabs.reset(new EditorTabWidget(nullptr));
    TemplateEditor *buffer = new TemplateEditor(tabs.get());
    TemplateUrl bufferUrl;
    bufferUrl.setScheme("buffer");
    bufferUrl.setPath("Unnamed-0.rdx");
    buffer->setTemplateUrl(bufferUrl);
    tabs->addTab(buffer, buffer->objectName());
    TemplateEditor *local = new TemplateEditor(tabs.get());
    local->setTemplateUrl(TemplateUrl(QUrl::fromLocalFile("/templates/traffic.rdx")));
    tabs->addTab(local, local->objectName());
    tabs->addTab(new QWidget(tabs.get()), "Other page");
    tabs->resize(600, 300);
    tabs->show();
    QVERIFY(QTest::qWaitForWindowExposed(tabs.get()));
}

void TstEditorTabWidget::cleanup()
{
    tabs.reset();
}

QPoint TstEditorTabWidget::tabPoint(int index) const
{
    if (index < 0)
        return QPoint(tabs->width() - 5, tabs->tabBar()->height() / 2);
    return tabs->tabBar()->mapTo(tabs.get(), tabs->tabBar()->tabRect(index).center());
}

void TstEditorTabWidget::contextMenu_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("reloaded");

    const QString local = QUrl::fromLocalFile("/templates/traffic.rdx").toString();
    QTest::newRow("buffer tab, Select template")
            << 0 << "Select template" << QStringList("Select template")
            << "buffer:Unnamed-0.rdx" << QString();
    QTest::newRow("buffer tab, Reload file") << 0 << "Reload file"
                                             << QStringList("Select template") << QString()
                                             << QString();
    QTest::newRow("local tab, Reload file")
            << 1 << "Reload file" << QStringList({ "Select template", "Reload file" })
            << QString() << local;
    QTest::newRow("local tab, no choice") << 1 << QString()
                                          << QStringList({ "Select template", "Reload file" })
                                          << QString() << QString();
    QTest::newRow("page that is no editor") << 2 << "Select template" << QStringList()
                                            << QString() << QString();
    QTest::newRow("empty tab-bar space") << -1 << "Select template" << QStringList()
                                         << QString() << QString();
}

void TstEditorTabWidget::contextMenu()
{
    QFETCH(int, tab);
    QFETCH(QString, choice);
    QFETCH(QStringList, enabled);
    QFETCH(QString, selected);
    QFETCH(QString, reloaded);
    QStringList selections, reloads;
    connect(tabs.get(), &EditorTabWidget::selectTemplate,
            [&selections](const TemplateUrl &url) { selections << url.toString(); });
    connect(tabs.get(), &EditorTabWidget::reloadTemplate,
            [&reloads](const TemplateUrl &url) { reloads << url.toString(); });
    MenuDriver menu;
    menu.chooseNext(choice);
    emit tabs->customContextMenuRequested(tabPoint(tab));
    QVERIFY(menu.shown);
    QCOMPARE(menu.entries, QStringList({ "Select template", "Reload file" }));
    QCOMPARE(menu.enabled, enabled);
    QCOMPARE(selections, selected.isNull() ? QStringList() : QStringList(selected));
    QCOMPARE(reloads, reloaded.isNull() ? QStringList() : QStringList(reloaded));
}

void TstEditorTabWidget::panelCloseButtonHides()
{
    EditorPanel panel(nullptr);
    QCOMPARE(panel.objectName(), QStringLiteral("EditorPanel"));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QToolButton *close = panel.findChild<QToolButton *>("m_closebutton");
    QVERIFY(close);
    QVERIFY(!close->icon().isNull());
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!panel.isVisible());
}

void TstEditorTabWidget::panelSearchesItsEditor()
{
    EditorPanel panel(nullptr);
    QPlainTextEdit first(QStringLiteral("one two"));
    QPlainTextEdit second(QStringLiteral("two three"));
    panel.setEditor(&second);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.setFocus();
    QLineEdit *find = panel.findChild<QLineEdit *>("m_findedit");
    QTRY_VERIFY(find->hasFocus());
    QTest::keyClicks(find, "three");
    QTest::keyClick(find, Qt::Key_Return);
    QCOMPARE(second.textCursor().selectedText(), QStringLiteral("three"));
    QVERIFY(!first.textCursor().hasSelection());
}

QTEST_MAIN(TstEditorTabWidget)
#include "tst_editortabwidget.moc"
