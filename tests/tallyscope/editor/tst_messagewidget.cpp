#include "editortestenv.h"
#include "menudriver.h"
#include "messagemodel.h"
#include "messagewidget.h"

#include <QClipboard>
#include <QTreeView>
#include <QtTest>

using namespace CVReportView;

// A messages panel as the user works it: its type switches, copying and activation.
class TstMessageWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void addAndClear();
    void menuEntries();
    void switchingTypes();
    void switchesBelongToOnePanel();
    void copySelection_data();
    void copySelection();
    void activation();

private:
    void openMenuChoosing(MessageWidget &panel, const QString &entry);
    static QStringList shownTexts(MessageWidget &panel);

    EditorTestEnv env;
    MenuDriver menu;
};

void TstMessageWidget::initTestCase()
{
    QVERIFY(env.isValid());
}

void TstMessageWidget::openMenuChoosing(MessageWidget &panel, const QString &entry)
{
    menu.chooseNext(entry);
    QMetaObject::invokeMethod(&panel, "onContextMenu", Q_ARG(QPoint, QPoint()));
    QVERIFY(menu.shown);
}

QStringList TstMessageWidget::shownTexts(MessageWidget &panel)
{
    const QAbstractItemModel *shown = panel.findChild<QTreeView *>("m_view")->model();
    QStringList texts;
    for (int row = 0; row < shown->rowCount(); ++row)
        texts << shown->index(row, MessageModel::ColumnMessage).data().toString();
    return texts;
}

void TstMessageWidget::addAndClear()
{
    MessageModel model;
    MessageWidget panel(&model);
    QCOMPARE(panel.objectName(), QStringLiteral("MessageWidget"));
    panel.add(QStringLiteral("plain"));
    panel.add(QStringLiteral("error"), MessageItem::Error, QTime(1, 2, 3), QSourceLocation());
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.item(model.index(0, 0))->type, MessageItem::Verbose);
    QCOMPARE(model.item(model.index(1, 0))->time, QTime(1, 2, 3));
    // The verbose message is hidden in a new panel.
    QCOMPARE(shownTexts(panel), QStringList({ "error" }));
    panel.clearMessages();
    QCOMPARE(model.rowCount(), 0);
}

void TstMessageWidget::menuEntries()
{
    MessageModel model;
    MessageWidget panel(&model);
    openMenuChoosing(panel, QString());
    QCOMPARE(menu.entries, QStringList({ "Verbose", "Warning", "Error", "Copy to Clipboard" }));
}

void TstMessageWidget::switchingTypes()
{
    MessageModel model;
    MessageWidget panel(&model);
    panel.add(QStringLiteral("v"), MessageItem::Verbose);
    panel.add(QStringLiteral("w"), MessageItem::Warning);
    panel.add(QStringLiteral("e"), MessageItem::Error);
    panel.add(QStringLiteral("i"), MessageItem::Info);
    QCOMPARE(shownTexts(panel), QStringList({ "w", "e", "i" }));
    openMenuChoosing(panel, QStringLiteral("Verbose"));
    QCOMPARE(shownTexts(panel), QStringList({ "v", "w", "e", "i" }));
    openMenuChoosing(panel, QStringLiteral("Warning"));
    openMenuChoosing(panel, QStringLiteral("Error"));
    // Info messages cannot be hidden.
    QCOMPARE(shownTexts(panel), QStringList({ "v", "i" }));
    openMenuChoosing(panel, QStringLiteral("Error"));
    QCOMPARE(shownTexts(panel), QStringList({ "v", "e", "i" }));
}

void TstMessageWidget::switchesBelongToOnePanel()
{
    MessageModel model;
    MessageWidget first(&model);
    MessageWidget second(&model);
    first.add(QStringLiteral("v"), MessageItem::Verbose);
    openMenuChoosing(first, QStringLiteral("Verbose"));
    QCOMPARE(shownTexts(first), QStringList({ "v" }));
    QCOMPARE(shownTexts(second), QStringList());
}

void TstMessageWidget::copySelection_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QString>("clipboard");
    QTest::newRow("nothing selected") << QList<int>() << "";
    QTest::newRow("error without location") << QList<int>({ 0 }) << "Error\t\tdisk full\n";
    QTest::newRow("two rows") << QList<int>({ 0, 1 })
                              << "Error\t\tdisk full\nWarning\tLine 4, column 2\tslow\n";
}

void TstMessageWidget::copySelection()
{
    QFETCH(QList<int>, rows);
    QFETCH(QString, clipboard);
    MessageModel model;
    MessageWidget panel(&model);
    panel.add(QStringLiteral("disk full"), MessageItem::Error);
    QSourceLocation location;
    location.setLine(4);
    location.setColumn(2);
    panel.add(QStringLiteral("slow"), MessageItem::Warning, QTime(), location);
    QTreeView *view = panel.findChild<QTreeView *>("m_view");
    for (int row : rows)
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QApplication::clipboard()->setText(QStringLiteral("before"));
    openMenuChoosing(panel, QStringLiteral("Copy to Clipboard"));
    QCOMPARE(QApplication::clipboard()->text(), clipboard);
}

void TstMessageWidget::activation()
{
    MessageModel model;
    MessageWidget panel(&model);
    panel.add(QStringLiteral("hidden"), MessageItem::Verbose);
    panel.add(QStringLiteral("shown"), MessageItem::Error);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QList<const MessageItem *> activated;
    connect(&panel, &MessageWidget::messageActivated,
            [&activated](const MessageItem *item) { activated << item; });
    QTreeView *view = panel.findChild<QTreeView *>("m_view");
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, 1));
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(activated.size(), 1);
    // The row of the panel maps to the second message of the model.
    QCOMPARE(activated.first(), model.item(model.index(1, 0)));
}

QTEST_MAIN(TstMessageWidget)
#include "tst_messagewidget.moc"
