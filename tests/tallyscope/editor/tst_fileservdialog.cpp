#include "editortestenv.h"
#include "fileservdialog.h"
#include "fileservfilenamevalidator.h"
#include "fileservopendialog.h"
#include "fileservsavedialog.h"
#include "modaldriver.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace CVReportView;

namespace {

const QString templateFilter = QStringLiteral("Report Templates (*.rdx *.xml)");

CVDBServerFile storeFile(const QString &name)
{
    CVDBServerFile file;
    file.name = name;
    file.size = 100;
    file.modified = QDateTime::fromSecsSinceEpoch(1700000000);
    return file;
}

} // namespace

// The file-store dialogs without a system: names, filters, extensions, the overwrite question
// and the listing as the dialog shows it.
class TstFileServDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void filterExtensions_data();
    void filterExtensions();
    void extensionRegExp();
    void invalidExtensionExpression();
    void fileNames_data();
    void fileNames();
    void withoutConnectedServer();
    void saveButtonFollowsTheName();
    void openButtonStaysOnceEnabled();
    void completedNames_data();
    void completedNames();
    void emptyNameRejects();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void clickedFileNamesTheTarget();
    void invalidClick();
    void filters_data();
    void filters();
    void cancelledSaveGivesEmptyUrl();
    void openedUrl();

private:
    static QStringList shownNames(FileServDialog &dialog);
    static void list(FileServDialog &dialog, const QStringList &names);

    EditorTestEnv env;
};

void TstFileServDialog::initTestCase()
{
    QVERIFY(env.isValid());
}

QStringList TstFileServDialog::shownNames(FileServDialog &dialog)
{
    const QAbstractItemModel *model = dialog.findChild<QListView *>("m_filelistview")->model();
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data().toString();
    return names;
}

void TstFileServDialog::list(FileServDialog &dialog, const QStringList &names)
{
    QList<CVDBServerFile> files;
    for (const QString &name : names)
        files << storeFile(name);
    QUrl url;
    dialog.handleFileList(0, url, files);
}

void TstFileServDialog::filterExtensions_data()
{
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<QStringList>("extensions");

    QTest::newRow("template filter") << QStringList(templateFilter)
                                     << QStringList({ "rdx", "xml" });
    QTest::newRow("(*)") << QStringList("All Files (*)") << QStringList(".*");
    QTest::newRow("(*.*)") << QStringList("All Files (*.*)") << QStringList(".*");
    QTest::newRow("no parentheses") << QStringList("Templates") << QStringList();
    QTest::newRow("blanks around patterns")
            << QStringList("Logs (  *.log   *.txt )") << QStringList({ "log", "txt" });
    QTest::newRow("last parentheses") << QStringList("Old (v1) files (*.old)")
                                      << QStringList("old");
    QTest::newRow("two filters") << QStringList({ templateFilter, "Text (*.txt)" })
                                 << QStringList({ "rdx", "xml", "txt" });
    QTest::newRow("double extension") << QStringList("Archives (*.tar.gz)")
                                      << QStringList("tar.gz");
}

void TstFileServDialog::filterExtensions()
{
    QFETCH(QStringList, filters);
    QFETCH(QStringList, extensions);
    QCOMPARE(FileServDialog::filterExtensions(filters), extensions);
}

void TstFileServDialog::extensionRegExp()
{
    const QRegExp expression = FileServDialog::extensionRegExp(QStringList(templateFilter));
    QCOMPARE(expression.pattern(), QStringLiteral("\\.(rdx|xml)$"));
    QCOMPARE(expression.caseSensitivity(), Qt::CaseSensitive);
    QVERIFY(expression.indexIn("a.rdx") >= 0);
    QVERIFY(expression.indexIn("a.RDX") < 0);
    QVERIFY(expression.indexIn("a.rdx.bak") < 0);
}

void TstFileServDialog::invalidExtensionExpression()
{
    QTest::ignoreMessage(QtWarningMsg,
                         "Warning: FileServDialog: File extension matching regexp is invalid.");
    QVERIFY(!FileServDialog::extensionRegExp(QStringList("Odd (*.[)")).isValid());
}

void TstFileServDialog::fileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("state");

    QTest::newRow("my_report-2.rdx") << "my_report-2.rdx" << int(QValidator::Acceptable);
    QTest::newRow("empty") << "" << int(QValidator::Intermediate);
    QTest::newRow("slash") << "a/b.rdx" << int(QValidator::Invalid);
    QTest::newRow("blank") << "a b.rdx" << int(QValidator::Invalid);
    QTest::newRow("asterisk") << "*.rdx" << int(QValidator::Invalid);
    QTest::newRow("umlaut") << QString::fromUtf8("b\xc3\xa4r.rdx") << int(QValidator::Invalid);
    QTest::newRow("255 characters") << QString(255, QLatin1Char('a'))
                                    << int(QValidator::Acceptable);
    QTest::newRow("256 characters") << QString(256, QLatin1Char('a')) << int(QValidator::Invalid);
    QTest::newRow("dot") << "." << int(QValidator::Intermediate);
    QTest::newRow("two dots") << ".." << int(QValidator::Intermediate);
    QTest::newRow("three dots") << "..." << int(QValidator::Acceptable);
}

void TstFileServDialog::fileNames()
{
    QFETCH(QString, name);
    QFETCH(int, state);
    FileServFileNameValidator validator;
    int position = 0;
    QCOMPARE(int(validator.validate(name, position)), state);
}

void TstFileServDialog::withoutConnectedServer()
{
    FileServSaveDialog dialog({});
    dialog.setDirectories({ "Bookmarks", "Custom" });
    dialog.setFilters(QStringList(templateFilter));
    dialog.prepare();
    // Shown by prepare, it blocks the main window before exec runs it.
    QCOMPARE(QApplication::activeModalWidget(), &dialog);
    QCOMPARE(dialog.findChild<QComboBox *>("m_serverselector")->count(), 0);
    QCOMPARE(dialog.findChild<QComboBox *>("m_dirselector")->count(), 0);
    dialog.findChild<QLineEdit *>("m_filename")->setText("a.rdx");
    const TemplateUrl url = dialog.selectedUrl();
    QCOMPARE(url.scheme(), QStringLiteral("fserv"));
    QVERIFY(url.host().isEmpty());
    QCOMPARE(url.fileName(), QStringLiteral("a.rdx"));
}

void TstFileServDialog::saveButtonFollowsTheName()
{
    FileServSaveDialog dialog({});
    QDialogButtonBox *buttons = dialog.findChild<QDialogButtonBox *>("m_buttonbox");
    QCOMPARE(buttons->buttons().size(), 2);
    QPushButton *save = buttons->button(QDialogButtonBox::Save);
    QVERIFY(save);
    QVERIFY(buttons->button(QDialogButtonBox::Cancel));
    QVERIFY(!save->isEnabled());
    QLineEdit *name = dialog.findChild<QLineEdit *>("m_filename");
    name->setText("report.rdx");
    QVERIFY(save->isEnabled());
    name->setText("..");
    QVERIFY(!save->isEnabled());
    name->clear();
    QVERIFY(!save->isEnabled());
    // Typing goes through the validator: a slash never reaches the field.
    QTest::keyClicks(name, "a/b");
    QCOMPARE(name->text(), QStringLiteral("ab"));
    QVERIFY(save->isEnabled());
}

void TstFileServDialog::openButtonStaysOnceEnabled()
{
    FileServOpenDialog dialog({});
    QDialogButtonBox *buttons = dialog.findChild<QDialogButtonBox *>("m_buttonbox");
    QPushButton *open = buttons->button(QDialogButtonBox::Open);
    QVERIFY(open);
    QVERIFY(!buttons->button(QDialogButtonBox::Save));
    QVERIFY(!open->isEnabled());
    QLineEdit *name = dialog.findChild<QLineEdit *>("m_filename");
    name->setText("report.rdx");
    QVERIFY(open->isEnabled());
    name->clear();
    QVERIFY(open->isEnabled());
}

void TstFileServDialog::completedNames_data()
{
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");

    const QStringList templates(templateFilter);
    QTest::newRow("report") << templates << "report" << "report.rdx";
    QTest::newRow("report.") << templates << "report." << "report.rdx";
    QTest::newRow("report.xml") << templates << "report.xml" << "report.xml";
    QTest::newRow("Report.RDX") << templates << "Report.RDX" << "Report.RDX.rdx";
    QTest::newRow("blanks around") << templates << "  report  " << "report.rdx";
    // A wildcard is no extension to add.
    QTest::newRow("report, all files") << QStringList("All Files (*)") << "report" << "report";
    QTest::newRow("report, all files then templates")
            << QStringList({ "All Files (*)", templateFilter }) << "report" << "report.rdx";
    QTest::newRow("report, no filter") << QStringList() << "report" << "report";
}

void TstFileServDialog::completedNames()
{
    QFETCH(QStringList, filters);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    FileServSaveDialog dialog({});
    dialog.setFilters(filters);
    dialog.prepare();
    QLineEdit *name = dialog.findChild<QLineEdit *>("m_filename");
    name->setText(typed);
    dialog.onSave();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(name->text(), saved);
    QCOMPARE(dialog.selectedUrl().fileName(), saved);
}

void TstFileServDialog::emptyNameRejects()
{
    FileServSaveDialog dialog({});
    dialog.setFilters(QStringList(templateFilter));
    dialog.prepare();
    dialog.findChild<QLineEdit *>("m_filename")->setText("   ");
    QTest::ignoreMessage(QtWarningMsg, "Empty string returned in fileserv save dialog.");
    dialog.onSave();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(dialog.isHidden());
}

void TstFileServDialog::overwriteQuestion_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("result");

    QTest::newRow("Report.rdx, OK") << "Report.rdx" << int(QMessageBox::Ok) << true
                                    << int(QDialog::Accepted);
    QTest::newRow("Report.rdx, Cancel") << "Report.rdx" << int(QMessageBox::Cancel) << true
                                        << int(QDialog::Rejected);
    QTest::newRow("report, completed and listed") << "report" << int(QMessageBox::Ok) << true
                                                  << int(QDialog::Accepted);
    QTest::newRow("other.rdx, not listed") << "other.rdx" << int(QMessageBox::Ok) << false
                                           << int(QDialog::Accepted);
}

void TstFileServDialog::overwriteQuestion()
{
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(int, result);
    FileServSaveDialog dialog({});
    dialog.setFilters(QStringList(templateFilter));
    dialog.prepare();
    list(dialog, { "report.rdx", "zebra.xml" });
    dialog.findChild<QLineEdit *>("m_filename")->setText(typed);
    MessageBoxAnswer box;
    box.answerNext(QMessageBox::StandardButton(answer));
    dialog.onSave();
    QCOMPARE(box.shown, asked);
    QCOMPARE(dialog.result(), result);
    if (asked) {
        QCOMPARE(box.title, QStringLiteral("Corvane - Confirm Overwrite"));
        const QString name = dialog.findChild<QLineEdit *>("m_filename")->text();
        QCOMPARE(box.text, QStringLiteral("Are you sure you want to overwrite the existing file "
                                          "\"%1\".")
                                   .arg(name));
    }
}

void TstFileServDialog::clickedFileNamesTheTarget()
{
    FileServSaveDialog dialog({});
    dialog.setFilters(QStringList(templateFilter));
    dialog.prepare();
    list(dialog, { "a.rdx", "b.xml" });
    QListView *view = dialog.findChild<QListView *>("m_filelistview");
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QRect second = view->visualRect(view->model()->index(1, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(dialog.findChild<QLineEdit *>("m_filename")->text(), QStringLiteral("b.xml"));
    QVERIFY(dialog.findChild<QDialogButtonBox *>("m_buttonbox")
                    ->button(QDialogButtonBox::Save)
                    ->isEnabled());
    // A column beyond the first names the row's file all the same.
    dialog.onFileListClicked(view->model()->index(0, 2));
    QCOMPARE(dialog.findChild<QLineEdit *>("m_filename")->text(), QStringLiteral("a.rdx"));
}

void TstFileServDialog::invalidClick()
{
    FileServSaveDialog dialog({});
    dialog.findChild<QLineEdit *>("m_filename")->setText("kept.rdx");
    QTest::ignoreMessage(QtWarningMsg,
                         "Warning: FileServDialog::onFileListClicked: Invalid index.");
    dialog.onFileListClicked(QModelIndex());
    QCOMPARE(dialog.findChild<QLineEdit *>("m_filename")->text(), QStringLiteral("kept.rdx"));
    QTest::ignoreMessage(QtWarningMsg, "Warning: Invalid index on list item activation.");
    dialog.onFileListItemActivated(QModelIndex());
}

void TstFileServDialog::filters_data()
{
    QTest::addColumn<QString>("preselected");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("current");

    QTest::newRow("none") << QString() << QStringList({ "a.rdx", "c.xml" }) << 0;
    QTest::newRow("Text (*.txt)") << "Text (*.txt)" << QStringList("b.txt") << 1;
    QTest::newRow("All Files (*)") << "All Files (*)" << QStringList({ "a.rdx", "b.txt", "c.xml" })
                                   << 2;
    QTest::newRow("unknown text") << "Text" << QStringList({ "a.rdx", "c.xml" }) << 0;
}

void TstFileServDialog::filters()
{
    QFETCH(QString, preselected);
    QFETCH(QStringList, shown);
    QFETCH(int, current);
    FileServSaveDialog dialog({});
    list(dialog, { "a.rdx", "b.txt", "c.xml", "d" });
    dialog.setFilters({ templateFilter, "Text (*.txt)", "All Files (*)" });
    QCOMPARE(shownNames(dialog), QStringList({ "a.rdx", "b.txt", "c.xml", "d" }));
    if (!preselected.isNull())
        dialog.setSelectedFilter(&preselected);
    dialog.prepare();
    QComboBox *filterBox = dialog.findChild<QComboBox *>("m_filter");
    QCOMPARE(filterBox->count(), 3);
    QVERIFY(filterBox->isEnabled());
    QCOMPARE(filterBox->currentIndex(), current);
    QCOMPARE(shownNames(dialog), shown);
}

void TstFileServDialog::cancelledSaveGivesEmptyUrl()
{
    QString selected = templateFilter;
    DialogButtonPress cancel(QDialogButtonBox::Cancel);
    const QUrl url = FileServDialog::getSaveUrl({}, nullptr, "Save template as remote",
                                                { "Bookmarks", "Custom" },
                                                QStringList(templateFilter), &selected);
    QVERIFY(url.isEmpty());
}

void TstFileServDialog::openedUrl()
{
    QString typed;
    QTimer user;
    connect(&user, &QTimer::timeout, this, [&]() {
        QDialog *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        user.stop();
        QLineEdit *name = dialog->findChild<QLineEdit *>("m_filename");
        QTest::keyClicks(name, "my report.rdx");
        typed = name->text();
        dialog->findChild<QDialogButtonBox *>("m_buttonbox")
                ->button(QDialogButtonBox::Open)
                ->click();
    });
    user.start(10);
    const QUrl url = FileServDialog::getOpenUrl({}, nullptr, "Open remote template",
                                                { "Bookmarks", "Custom" },
                                                QStringList(templateFilter), nullptr);
    // The blank never reached the field.
    QCOMPARE(typed, QStringLiteral("myreport.rdx"));
    QCOMPARE(url.scheme(), QStringLiteral("fserv"));
    QCOMPARE(TemplateUrl(url).fileName(), QStringLiteral("myreport.rdx"));
}

QTEST_MAIN(TstFileServDialog)
#include "tst_fileservdialog.moc"
