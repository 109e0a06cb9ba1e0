#include "apptestenv.h"
#include "proxysettings.h"
#include "reportsettingsdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPointer>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

using namespace CVReportView;

// The preferences dialog: what it shows with and without stored settings, what OK writes and
// what Cancel does not, and the language list built from the translation files.
class TstReportSettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void defaults();
    void okStoresDefaults();
    void storedValuesShown();
    void changedValuesStored();
    void cancelWritesNothing();
    void unknownValueLeavesNoItem();
    void translationLanguages_data();
    void translationLanguages();

private:
    AppTestEnv env;
};

namespace {
// OK, as the user presses it; the dialog deletes itself afterwards.
void pressOk(ReportSettingsDialog *dialog)
{
    QPointer<ReportSettingsDialog> guard(dialog);
    dialog->accept();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());
}

const QStringList allKeys{ "language",
                           "Reports/EditorAutoReload",
                           "Reports/EditorLineHighlight",
                           "Reports/EditorLineNumbersVisible",
                           "Reports/EditorSyntaxHighlight",
                           "Reports/StartupView",
                           "Reports/AutoSwitchReportTab",
                           "Reports/AutoSwitchExecuteTab",
                           "Reports/DefaultAction",
                           "Reports/SqlEditorReturnAction",
                           "Proxy/Host",
                           "Proxy/Port" };
} // namespace

void TstReportSettingsDialog::initTestCase()
{
    QVERIFY(env.isValid());
}

void TstReportSettingsDialog::init()
{
    QSettings().clear();
}

void TstReportSettingsDialog::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TstReportSettingsDialog::defaults()
{
    auto *dialog = new ReportSettingsDialog;
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(dialog->windowTitle(), QString("Corvane - Preferences"));
    QCOMPARE(dialog->tabs()->count(), 3);
    QCOMPARE(dialog->tabs()->tabText(2), QString("Proxy"));
    QCOMPARE(dialog->tabs()->currentIndex(), 0);
    QCOMPARE(dialog->languageList()->currentText(), QString("System Language"));
    QCOMPARE(dialog->externalModificationList()->currentText(), QString("Prompt user"));
    QVERIFY(dialog->lineNumbersCheck()->isChecked());
    QVERIFY(dialog->lineHighlightCheck()->isChecked());
    QVERIFY(dialog->syntaxHighlightCheck()->isChecked());
    QCOMPARE(dialog->startupViewList()->currentText(), QString("Editor"));
    QCOMPARE(dialog->defaultActionList()->currentText(), QString("Edit template"));
    QCOMPARE(dialog->returnKeyList()->currentText(), QString("Execute"));
    QVERIFY(dialog->autoSwitchReportCheck()->isChecked());
    QVERIFY(!dialog->autoSwitchExecuteCheck()->isChecked());
    QCOMPARE(dialog->proxySettings()->m_proxyhost->text(), QString());
    QCOMPARE(dialog->proxySettings()->m_proxyport->value(), 1080);
    // Shown order and stored values differ in two lists.
    QCOMPARE(dialog->externalModificationList()->itemData(1).toUInt(), 2u);
    QCOMPARE(dialog->defaultActionList()->itemText(0), QString("Run template"));
    delete dialog;
}

void TstReportSettingsDialog::okStoresDefaults()
{
    pressOk(new ReportSettingsDialog);
    QSettings settings;
    for (const QString &key : allKeys)
        QVERIFY2(settings.contains(key), qPrintable(key));
    QCOMPARE(settings.value("language").toString(), QString());
    QCOMPARE(settings.value("Reports/EditorAutoReload").toUInt(), 0u);
    QCOMPARE(settings.value("Reports/EditorLineHighlight").toBool(), true);
    QCOMPARE(settings.value("Reports/EditorLineNumbersVisible").toBool(), true);
    QCOMPARE(settings.value("Reports/EditorSyntaxHighlight").toBool(), true);
    QCOMPARE(settings.value("Reports/StartupView").toString(), QString("Editor"));
    QCOMPARE(settings.value("Reports/AutoSwitchReportTab").toBool(), true);
    QCOMPARE(settings.value("Reports/AutoSwitchExecuteTab").toBool(), false);
    QCOMPARE(settings.value("Reports/DefaultAction").toUInt(), 1u);
    QCOMPARE(settings.value("Reports/SqlEditorReturnAction").toString(), QString("execute"));
    QCOMPARE(settings.value("Proxy/Port").toInt(), 1080);
}

void TstReportSettingsDialog::storedValuesShown()
{
    {
        QSettings settings;
        settings.setValue("language", "en");
        settings.setValue("Reports/EditorAutoReload", 1u);
        settings.setValue("Reports/EditorLineNumbersVisible", false);
        settings.setValue("Reports/StartupView", "Viewer");
        settings.setValue("Reports/DefaultAction", 2u);
        settings.setValue("Reports/SqlEditorReturnAction", "newline");
        settings.setValue("Reports/AutoSwitchExecuteTab", true);
        settings.setValue("Proxy/Host", "socks.example");
    }
    auto *dialog = new ReportSettingsDialog;
    QCOMPARE(dialog->languageList()->currentIndex(), 1);
    QCOMPARE(dialog->externalModificationList()->currentText(), QString("Ignore changes"));
    QVERIFY(!dialog->lineNumbersCheck()->isChecked());
    QCOMPARE(dialog->startupViewList()->currentText(), QString("Viewer"));
    QCOMPARE(dialog->defaultActionList()->currentText(), QString("Run template"));
    QCOMPARE(dialog->returnKeyList()->currentText(), QString("New line"));
    QVERIFY(dialog->autoSwitchExecuteCheck()->isChecked());
    QCOMPARE(dialog->proxySettings()->m_proxyhost->text(), QString("socks.example"));
    delete dialog;
}

void TstReportSettingsDialog::changedValuesStored()
{
    auto *dialog = new ReportSettingsDialog;
    dialog->startupViewList()->setCurrentIndex(2);
    dialog->externalModificationList()->setCurrentIndex(1);
    dialog->syntaxHighlightCheck()->setChecked(false);
    dialog->autoSwitchReportCheck()->setChecked(false);
    dialog->proxySettings()->m_proxyport->setValue(9050);
    pressOk(dialog);
    QSettings settings;
    QCOMPARE(settings.value("Reports/StartupView").toString(), QString("Execute"));
    QCOMPARE(settings.value("Reports/EditorAutoReload").toUInt(), 2u);
    QCOMPARE(settings.value("Reports/EditorSyntaxHighlight").toBool(), false);
    QCOMPARE(settings.value("Reports/AutoSwitchReportTab").toBool(), false);
    QCOMPARE(settings.value("Proxy/Port").toInt(), 9050);
}

void TstReportSettingsDialog::cancelWritesNothing()
{
    QPointer<ReportSettingsDialog> dialog(new ReportSettingsDialog);
    dialog->startupViewList()->setCurrentIndex(0);
    dialog->reject();
    dialog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(dialog.isNull());
    QVERIFY(QSettings().allKeys().isEmpty());
}

void TstReportSettingsDialog::unknownValueLeavesNoItem()
{
    QSettings().setValue("language", "xx_gone");
    QSettings().setValue("Reports/StartupView", "Execution");
    auto *dialog = new ReportSettingsDialog;
    QCOMPARE(dialog->languageList()->currentIndex(), -1);
    QCOMPARE(dialog->startupViewList()->currentIndex(), -1);
    pressOk(dialog);
    QCOMPARE(QSettings().value("language").toString(), QString());
    QCOMPARE(QSettings().value("Reports/StartupView").toString(), QString());
}

void TstReportSettingsDialog::translationLanguages_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("program and toolkit files")
        << QStringList{ "cvtallyscope_de.qm", "cvtallyscope_sv.qm", "qt_de.qm", "notes.txt" }
        << QStringList{ "de", "sv", "qt_de" } << QStringList{ "German", "Swedish", "C" };
    QTest::newRow("english file") << QStringList{ "cvtallyscope_en.qm" } << QStringList{ "en" }
                                  << QStringList{ "English" };
    QTest::newRow("sorted without case") << QStringList{ "B.qm", "a.qm" }
                                         << QStringList{ "a", "B" } << QStringList{ "C", "C" };
}

void TstReportSettingsDialog::translationLanguages()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, names);
    QTemporaryDir dir;
    for (const QString &name : files) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QDir(dir.path()).mkdir("dir.qm");
    const auto languages = ReportSettingsDialog::translationLanguages(dir.path());
    QStringList gotCodes, gotNames;
    for (const auto &language : languages) {
        gotNames << language.first;
        gotCodes << language.second;
    }
    QCOMPARE(gotCodes, codes);
    QCOMPARE(gotNames, names);
}

QTEST_MAIN(TstReportSettingsDialog)
#include "tst_reportsettingsdialog.moc"
