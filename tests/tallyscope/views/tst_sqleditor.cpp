#include "sqleditor.h"

#include <QAction>
#include <QSignalSpy>
#include <QtTest>

using namespace CVReportView;

class TstSqlEditor : public QObject
{
    Q_OBJECT

private slots:
    void keys_data();
    void keys();
    void rebindingReplacesTheActions();
    void otherKeysType();
};

void TstSqlEditor::keys_data()
{
    QTest::addColumn<bool>("executeMode");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<QString>("text");
    const int none = Qt::NoModifier;
    const int shift = Qt::ShiftModifier;
    const int keypad = Qt::KeypadModifier;
    QTest::newRow("execute: Return runs")
        << true << int(Qt::Key_Return) << none << true << "select 1";
    QTest::newRow("execute: keypad Enter runs")
        << true << int(Qt::Key_Enter) << keypad << true << "select 1";
    QTest::newRow("execute: Shift+Return breaks the line")
        << true << int(Qt::Key_Return) << shift << false << "select\n 1";
    QTest::newRow("execute: Shift+keypad Enter breaks the line")
        << true << int(Qt::Key_Enter) << (shift | keypad) << false << "select\n 1";
    QTest::newRow("newline: Return breaks the line")
        << false << int(Qt::Key_Return) << none << false << "select\n 1";
    QTest::newRow("newline: keypad Enter breaks the line")
        << false << int(Qt::Key_Enter) << keypad << false << "select\n 1";
    QTest::newRow("newline: Shift+Return runs")
        << false << int(Qt::Key_Return) << shift << true << "select 1";
    QTest::newRow("newline: Shift+keypad Enter runs")
        << false << int(Qt::Key_Enter) << (shift | keypad) << true << "select 1";
}

void TstSqlEditor::keys()
{
    QFETCH(bool, executeMode);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, runs);
    QFETCH(QString, text);
    SqlEditor editor;
    editor.setExecuteOnReturn(executeMode);
    editor.setPlainText("select 1");
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(6);
    editor.setTextCursor(cursor);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.setFocus();
    QSignalSpy activated(&editor, &SqlEditor::activate);
    QTest::keyClick(&editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(activated.count(), runs ? 1 : 0);
    if (runs)
        QCOMPARE(activated.first().first().toString(), QStringLiteral("select 1"));
    QCOMPARE(editor.toPlainText(), text);
}

void TstSqlEditor::rebindingReplacesTheActions()
{
    SqlEditor editor;
    QCOMPARE(editor.actions().size(), 4);
    editor.setExecuteOnReturn(false);
    QCOMPARE(editor.actions().size(), 2);
    editor.setExecuteOnReturn(true);
    QCOMPARE(editor.actions().size(), 4);
    QCOMPARE(editor.findChildren<QAction *>().size(), 4);
}

void TstSqlEditor::otherKeysType()
{
    SqlEditor editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QSignalSpy activated(&editor, &SqlEditor::activate);
    QTest::keyClicks(&editor, "drop");
    QCOMPARE(editor.toPlainText(), QStringLiteral("drop"));
    QCOMPARE(activated.count(), 0);
}

QTEST_MAIN(TstSqlEditor)
#include "tst_sqleditor.moc"
