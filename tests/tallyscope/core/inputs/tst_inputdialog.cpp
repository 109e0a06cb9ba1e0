#include "checkboxwidget.h"
#include "inputdialog.h"
#include "inputvaluetesting.h"
#include "selectwidget.h"
#include "stringwidget.h"
#include "timeintervalwidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QtTest>

using namespace CVReportView;

class tst_InputDialog : public QObject
{
    Q_OBJECT

private slots:
    void titleAndButtons();
    void rows_data();
    void rows();
    void values_data();
    void values();
    void sameIdTwiceLowerRowWins();
    void closing_data();
    void closing();
    void buttonIconsFollowStyle_data();
    void buttonIconsFollowStyle();
    void typingGoesToTheFirstInput_data();
    void typingGoesToTheFirstInput();
    void tabGoesThroughTheInputsThenTheButtons();
    void wideEnoughForItsTitle_data();
    void wideEnoughForItsTitle();
};

namespace {

class IconStyle : public QProxyStyle
{
public:
    explicit IconStyle(bool icons) : QProxyStyle(QStringLiteral("Fusion")), icons(icons) {}
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return icons ? 1 : 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    bool icons;
};

QGridLayout *rowsOf(const InputDialog &dialog)
{
    return dialog.findChild<QGridLayout *>();
}

} // namespace

void tst_InputDialog::titleAndButtons()
{
    InputDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Corvane - Template Variables"));
    QDialogButtonBox *box = dialog.findChild<QDialogButtonBox *>();
    QVERIFY(box);
    QPushButton *ok = dialog.findChild<QPushButton *>(QStringLiteral("okButton"));
    QPushButton *cancel = dialog.findChild<QPushButton *>(QStringLiteral("cancelButton"));
    QVERIFY(ok && cancel);
    QCOMPARE(ok->text(), QStringLiteral("&OK"));
    QCOMPARE(cancel->text(), QStringLiteral("&Cancel"));
    QVERIFY(ok->isDefault());
    QCOMPARE(cancel->shortcut(), QKeySequence(Qt::Key_Escape));
    QCOMPARE(box->buttonRole(ok), QDialogButtonBox::AcceptRole);
    QCOMPARE(box->buttonRole(cancel), QDialogButtonBox::RejectRole);
}

void tst_InputDialog::rows_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("className");
    QTest::newRow("none") << int(InputValue::None) << "CVReportView::StringWidget";
    QTest::newRow("text") << int(InputValue::Text) << "CVReportView::StringWidget";
    QTest::newRow("checkbox") << int(InputValue::CheckBox) << "CVReportView::CheckBoxWidget";
    QTest::newRow("select") << int(InputValue::Select) << "CVReportView::SelectWidget";
    QTest::newRow("time interval") << int(InputValue::TimeInterval)
                                   << "CVReportView::TimeIntervalWidget";
    QTest::newRow("type 9") << 9 << "CVReportView::StringWidget";
}

void tst_InputDialog::rows()
{
    QFETCH(int, type);
    QFETCH(QString, className);
    InputDialog dialog;
    dialog.addInput(InputValue(InputValue::Text, "first", {}, -1), QStringLiteral("First"));
    dialog.addInput(InputValue(InputValue::Type(type), "second", {}, -1),
                    QStringLiteral("Report span"));
    QGridLayout *grid = rowsOf(dialog);
    QVERIFY(grid);
    QLabel *label = qobject_cast<QLabel *>(grid->itemAtPosition(1, 0)->widget());
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Report span:"));
    QWidget *editor = grid->itemAtPosition(1, 1)->widget();
    QCOMPARE(QString::fromLatin1(editor->metaObject()->className()), className);
    QCOMPARE(editor->parent(), &dialog);
    QCOMPARE(qobject_cast<QLabel *>(grid->itemAtPosition(0, 0)->widget())->text(),
             QStringLiteral("First:"));
}

void tst_InputDialog::values_data()
{
    QTest::addColumn<InputValue>("given");
    QTest::addColumn<InputValue>("expected");
    QTest::newRow("text default")
        << InputValue(InputValue::Text, "host", {{"10.0.0.1", ""}}, -1)
        << InputValue(InputValue::Text, "host", {{"10.0.0.1", "10.0.0.1"}}, -1);
    QTest::newRow("text without default")
        << InputValue(InputValue::Text, "host", {}, -1)
        << InputValue(InputValue::Text, "host", {{"", ""}}, -1);
    QTest::newRow("none becomes text")
        << InputValue(InputValue::None, "page_number", {{"3", ""}}, -1)
        << InputValue(InputValue::Text, "page_number", {{"3", "3"}}, -1);
    QTest::newRow("checkbox TRUE")
        << InputValue(InputValue::CheckBox, "all", {{"TRUE", ""}}, -1)
        << InputValue(InputValue::CheckBox, "all", {{"true", ""}}, -1);
    QTest::newRow("select index 1")
        << InputValue(InputValue::Select, "n", {{"10", "Ten"}, {"20", "Twenty"}}, 1)
        << InputValue(InputValue::Select, "n", {{"10", "Ten"}, {"20", "Twenty"}}, 1);
    QTest::newRow("time interval")
        << InputValue(InputValue::TimeInterval, "span", {{"month,2024-03-01", ""}}, -1)
        << InputValue(InputValue::TimeInterval, "span", {{"month,2024-03-01", ""}}, -1);
    QTest::newRow("time interval last")
        << InputValue(InputValue::TimeInterval, "span", {{"week,last", ""}}, -1)
        << InputValue(InputValue::TimeInterval, "span", {{"week,last", ""}}, -1);
}

void tst_InputDialog::values()
{
    QFETCH(InputValue, given);
    QFETCH(InputValue, expected);
    InputDialog dialog;
    dialog.addInput(given, QStringLiteral("Label"));
    const QHash<QString, InputValue> values = dialog.values();
    QCOMPARE(values.size(), 1);
    QCOMPARE(values.value(given.id), expected);
}

void tst_InputDialog::sameIdTwiceLowerRowWins()
{
    InputDialog dialog;
    dialog.addInput(InputValue(InputValue::Text, "host", {{"a", ""}}, -1), QStringLiteral("Upper"));
    dialog.addInput(InputValue(InputValue::Text, "host", {{"a", ""}}, -1), QStringLiteral("Lower"));
    QGridLayout *grid = rowsOf(dialog);
    QLineEdit *upper = grid->itemAtPosition(0, 1)->widget()->findChild<QLineEdit *>();
    QLineEdit *lower = grid->itemAtPosition(1, 1)->widget()->findChild<QLineEdit *>();
    upper->setText(QStringLiteral("upper"));
    lower->setText(QStringLiteral("lower"));
    QCOMPARE(dialog.values().value("host").selectedValue(), QStringLiteral("lower"));
}

void tst_InputDialog::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("OK clicked") << "ok" << int(QDialog::Accepted);
    QTest::newRow("Cancel clicked") << "cancel" << int(QDialog::Rejected);
    QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
    QTest::newRow("Return") << "return" << int(QDialog::Accepted);
    QTest::newRow("window closed") << "close" << int(QDialog::Rejected);
}

void tst_InputDialog::closing()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    InputDialog dialog;
    dialog.addInput(InputValue(InputValue::CheckBox, "all", {}, -1), QStringLiteral("All"));
    QTimer::singleShot(0, &dialog, [&dialog, &how]() {
        if (how == QLatin1String("ok")) {
            QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("okButton")),
                              Qt::LeftButton);
        } else if (how == QLatin1String("cancel")) {
            QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("cancelButton")),
                              Qt::LeftButton);
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else if (how == QLatin1String("return")) {
            QTest::keyClick(&dialog, Qt::Key_Return);
        } else {
            dialog.close();
        }
    });
    QCOMPARE(dialog.exec(), result);
}

void tst_InputDialog::buttonIconsFollowStyle_data()
{
    QTest::addColumn<bool>("icons");
    QTest::newRow("style with button icons") << true;
    QTest::newRow("style without button icons") << false;
}

void tst_InputDialog::buttonIconsFollowStyle()
{
    QFETCH(bool, icons);
    QApplication::setStyle(new IconStyle(icons));
    InputDialog dialog;
    QPushButton *cancel = dialog.findChild<QPushButton *>(QStringLiteral("cancelButton"));
    QCOMPARE(!cancel->icon().availableSizes().isEmpty(), icons);
    QPushButton *ok = dialog.findChild<QPushButton *>(QStringLiteral("okButton"));
    if (!icons)
        QVERIFY(ok->icon().isNull());
}

void tst_InputDialog::typingGoesToTheFirstInput_data()
{
    QTest::addColumn<InputValue>("first");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<InputValue>("expected");
    QTest::newRow("text") << InputValue(InputValue::Text, "host", {}, -1) << "10.1.2.3"
                          << InputValue(InputValue::Text, "host",
                                        { InputValue::Entry("10.1.2.3", "10.1.2.3") }, -1);
    const QList<InputValue::Entry> choices{ InputValue::Entry("alpha", "Alpha"),
                                            InputValue::Entry("beta", "Beta") };
    QTest::newRow("choice") << InputValue(InputValue::Select, "pick", choices, 0) << "b"
                            << InputValue(InputValue::Select, "pick", choices, 1);
}

// The dialog opens with the focus in the first input: what the user types goes there, and
// Return then accepts with it.
void tst_InputDialog::typingGoesToTheFirstInput()
{
    QFETCH(InputValue, first);
    QFETCH(QString, typed);
    QFETCH(InputValue, expected);
    InputDialog dialog;
    dialog.addInput(first, QStringLiteral("First"));
    dialog.addInput(InputValue(InputValue::Text, "second", {}, -1), QStringLiteral("Second"));
    QTimer::singleShot(0, &dialog, [&dialog, &typed]() {
        QWidget *focused = QTest::qWaitForWindowActive(&dialog) ? QApplication::focusWidget()
                                                                : nullptr;
        if (!focused) {
            dialog.reject();
            return;
        }
        QTest::keyClicks(focused, typed);
        QTest::keyClick(focused, Qt::Key_Return);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.values().value(first.id), expected);
    QCOMPARE(dialog.values().value("second").values.value(0).first, QString());
}

// Tab goes from input to input, then to OK and Cancel.
void tst_InputDialog::tabGoesThroughTheInputsThenTheButtons()
{
    InputDialog dialog;
    dialog.addInput(InputValue(InputValue::Text, "one", {}, -1), QStringLiteral("One"));
    dialog.addInput(InputValue(InputValue::CheckBox, "two", {}, -1), QStringLiteral("Two"));
    dialog.addInput(InputValue(InputValue::Text, "three", {}, -1), QStringLiteral("Three"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QList<QWidget *> visited;
    for (int i = 0; i < 6; ++i) {
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        visited << focused;
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    const QList<QLineEdit *> lines = dialog.findChildren<QLineEdit *>();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(visited.value(0), static_cast<QWidget *>(lines.at(0)));
    QVERIFY(qobject_cast<QCheckBox *>(visited.value(1)));
    QCOMPARE(visited.value(2), static_cast<QWidget *>(lines.at(1)));
    QCOMPARE(visited.value(3), dialog.findChild<QWidget *>(QStringLiteral("okButton")));
    QCOMPARE(visited.value(4), dialog.findChild<QWidget *>(QStringLiteral("cancelButton")));
    QCOMPARE(visited.value(5), static_cast<QWidget *>(lines.at(0)));
}

void tst_InputDialog::wideEnoughForItsTitle_data()
{
    QTest::addColumn<QList<int>>("types");
    QTest::newRow("no inputs") << QList<int>{};
    QTest::newRow("one check box") << QList<int>{ int(InputValue::CheckBox) };
    QTest::newRow("one text") << QList<int>{ int(InputValue::Text) };
    QTest::newRow("a choice and a time interval")
        << QList<int>{ int(InputValue::Select), int(InputValue::TimeInterval) };
}

// However few and short its inputs, the dialog shows its whole title beside a title bar's icon
// and buttons.
void tst_InputDialog::wideEnoughForItsTitle()
{
    QFETCH(QList<int>, types);
    InputDialog dialog;
    for (int i = 0; i < types.size(); ++i)
        dialog.addInput(InputValue(InputValue::Type(types.at(i)), QString::number(i), {}, -1),
                        QStringLiteral("A"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const int titleWidth = dialog.fontMetrics().horizontalAdvance(dialog.windowTitle());
    QVERIFY2(dialog.width() >= 2 * titleWidth,
             qPrintable(QStringLiteral("%1 %2").arg(dialog.width()).arg(titleWidth)));
}

QTEST_MAIN(tst_InputDialog)
#include "tst_inputdialog.moc"
