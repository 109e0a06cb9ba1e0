#include "cvheader.h"
#include "cvhidebar.h"
#include "cvlistview.h"
#include "folderitem.h"
#include "reportsystemmanager.h"
#include "systemcredentials.h"
#include "systemitem.h"
#include "systemstestenv.h"
#include "systemstree.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDomDocument>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace CVReportView;

namespace {

const char mimeType[] = "application/x-cvclient-system";

// Runs action on the next modal widget (message box, file dialog) or popup menu that opens.
void onNextModal(const std::function<void(QWidget *)> &action)
{
    QTimer *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, action]() {
        QWidget *widget = QApplication::activePopupWidget();
        if (!widget)
            widget = QApplication::activeModalWidget();
        if (!widget || !widget->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action(widget);
    });
    timer->start(10);
}

// Gives the file dialog's name field the focus, as the dialog often does itself when it opens.
void focusFileName(QFileDialog *dialog)
{
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    QApplication::setActiveWindow(dialog);
    name->setFocus(Qt::OtherFocusReason);
    QVERIFY(name->hasFocus());
}

// Accepts the file dialog with the file. QFileDialog::selectFile leaves the name field as it is
// while the field has the focus, so the field is filled in directly, whatever has the focus.
void chooseFile(QFileDialog *dialog, const QString &file)
{
    dialog->selectFile(file);
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(file);
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
}

// Answers the next message box with a button; returns its text through the pointer.
void answerMessageBox(QMessageBox::StandardButton button, QString *text)
{
    onNextModal([button, text](QWidget *widget) {
        QMessageBox *box = qobject_cast<QMessageBox *>(widget);
        if (!box)
            return;
        *text = box->text();
        box->button(button)->click();
    });
}

QStringList topLevelNames(CVListView *tree)
{
    return childNames(tree, nullptr);
}

CVListViewItem *find(CVListView *tree, const QString &path)
{
    return findItem(tree, path);
}

QSettings *systemsSettings()
{
    return new QSettings("Valmora", "Corvane Client");
}

class Dialog
{
public:
    Dialog()
        : manager(new ReportSystemManager)
    {
        tree = manager->findChild<CVListView *>("m_tree");
        name = manager->findChild<QLineEdit *>("m_name");
        address = manager->findChild<QLineEdit *>("m_address");
        username = manager->findChild<QLineEdit *>("m_username");
        password = manager->findChild<QLineEdit *>("m_password");
        autoConnect = manager->findChild<QCheckBox *>("m_autoConnect");
        useProxy = manager->findChild<QCheckBox *>("m_useProxy");
        advanced = manager->findChild<CVHideBar *>("m_advanced");
        newFolder = manager->findChild<QPushButton *>("m_newFolderButton");
        newSystem = manager->findChild<QPushButton *>("m_newSystemButton");
        save = manager->findChild<QPushButton *>("m_saveButton");
        connectButton = manager->findChild<QPushButton *>("m_connectButton");
        close = manager->findChild<QPushButton *>("m_closeButton");
        quickConnect = manager->findChild<QPushButton *>("m_quickConnectButton");
    }

    SystemItem *addSystem(FolderItem *folder, const QString &systemName)
    {
        tree->setCurrentItem(folder);
        newSystem->click();
        name->clear();
        QTest::keyClicks(name, systemName);
        return SystemItem::asSystem(tree->currentItem());
    }

    std::unique_ptr<ReportSystemManager> manager;
    CVListView *tree;
    QLineEdit *name;
    QLineEdit *address;
    QLineEdit *username;
    QLineEdit *password;
    QCheckBox *autoConnect;
    QCheckBox *useProxy;
    CVHideBar *advanced;
    QPushButton *newFolder;
    QPushButton *newSystem;
    QPushButton *save;
    QPushButton *connectButton;
    QPushButton *close;
    QPushButton *quickConnect;
};

} // namespace

// The system manager driven as a user drives it, against the settings of a temporary folder.
class TstReportSystemManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void emptyTreeShowsDefaultFolder();
    void proxyBoxFollowsProxyHostAtConstruction();
    void newFolders();
    void newSystems();
    void propertyFields();
    void connectButtonNeedsAddressAndUser();
    void unnamedItemsGetNamesWhenLeft();
    void saveAndLoad();
    void handMadeTopLevelSystemGroupIsAFolder();
    void unnamedSelectedFolderSavedAsFolder();
    void siblingsWithEqualNamesKeptApart();
    void namesWithSlashKeepTheTreeShape();
    void acceptWithFolderSavesAndStays();
    void acceptWithIncompleteSystemWarns_data();
    void acceptWithIncompleteSystemWarns();
    void doubleClickAcceptsCompleteSystem();
    void closeAsksAboutChanges_data();
    void closeAsksAboutChanges();
    void escapeEndsRenameBeforeClosing();
    void contextMenus_data();
    void contextMenus();
    void deleteItem();
    void exportAndImport();
    void importOfMalformedFiles_data();
    void importOfMalformedFiles();
    void fileDialogsFollowLastDirectory();
    void dropOutsideFolders();
    void quickConnectClosesWhenAccepted();

private:
    SystemsTestEnv env;
};

void TstReportSystemManager::initTestCase()
{
    QVERIFY(env.isValid());
}

void TstReportSystemManager::init()
{
    const std::unique_ptr<QSettings> systems(systemsSettings());
    systems->clear();
    QSettings().clear();
    ReportSystemManager::setQuickConnectDialogFactory(nullptr);
}

void TstReportSystemManager::emptyTreeShowsDefaultFolder()
{
    Dialog dialog;
    QCOMPARE(dialog.manager->windowTitle(), QString("Corvane - System Manager"));
    QCOMPARE(topLevelNames(dialog.tree), QStringList({ "Corvane Systems" }));
    QVERIFY(!dialog.manager->isUnsaved());
    QVERIFY(!dialog.save->isEnabled());
    QVERIFY(!dialog.connectButton->isEnabled());
    QVERIFY(dialog.connectButton->isDefault());
    QVERIFY(!dialog.newSystem->isEnabled());
    QVERIFY(!dialog.tree->header()->isVisible());
    QVERIFY(dialog.tree->dropFormats().contains(mimeType));
    const std::unique_ptr<QSettings> systems(systemsSettings());
    QVERIFY(systems->childGroups().isEmpty());
    QVERIFY(dialog.manager->selectedSystem().isEmpty());
}

void TstReportSystemManager::proxyBoxFollowsProxyHostAtConstruction()
{
    {
        Dialog dialog;
        QVERIFY(!dialog.useProxy->isEnabled());
        QSettings().setValue("Proxy/Host", "socks.example");
        QVERIFY(!dialog.useProxy->isEnabled());
    }
    Dialog dialog;
    QVERIFY(dialog.useProxy->isEnabled());
}

void TstReportSystemManager::newFolders()
{
    Dialog dialog;
    dialog.newFolder->click();
    dialog.newFolder->click();
    dialog.newFolder->click();
    QCOMPARE(topLevelNames(dialog.tree),
             QStringList({ "Corvane Systems", "New Folder", "New Folder (2)", "New Folder (3)" }));
    QCOMPARE(dialog.tree->currentItem()->text(0), QString("New Folder (3)"));
    QCOMPARE(dialog.name->text(), QString("New Folder (3)"));
    QCOMPARE(dialog.name->selectedText(), QString("New Folder (3)"));
    QVERIFY(dialog.manager->isUnsaved());
    QVERIFY(dialog.save->isEnabled());
    QVERIFY(dialog.newSystem->isEnabled());

    // A sub-folder takes its name from the same count as the top level.
    dialog.manager->onNewSubFolder();
    QCOMPARE(dialog.tree->currentItem()->text(0), QString("New Folder (4)"));
    QCOMPARE(dialog.tree->currentItem()->parent()->text(0), QString("New Folder (3)"));
}

void TstReportSystemManager::newSystems()
{
    Dialog dialog;
    FolderItem *folder = FolderItem::asFolder(dialog.tree->firstChild());
    dialog.tree->setCurrentItem(folder);
    dialog.newSystem->click();
    SystemItem *first = SystemItem::asSystem(dialog.tree->currentItem());
    QVERIFY(first);
    QCOMPARE(first->text(0), QString("New System"));
    QVERIFY(first->address.isEmpty() && first->username.isEmpty() && !first->useproxy);
    // With a system selected, beside it.
    dialog.newSystem->click();
    QCOMPARE(childNames(folder), QStringList({ "New System", "New System (2)" }));
    dialog.tree->setCurrentItem(nullptr);
    QVERIFY(!dialog.newSystem->isEnabled());
    dialog.manager->onNewSystem();
    QCOMPARE(childNames(folder).size(), 2);
}

void TstReportSystemManager::propertyFields()
{
    Dialog dialog;
    SystemItem *system = dialog.addSystem(FolderItem::asFolder(dialog.tree->firstChild()), "Core");
    QCOMPARE(system->text(0), QString("Core"));
    QTest::keyClicks(dialog.address, "  host.example  ");
    QTest::keyClicks(dialog.username, "admin");
    QTest::keyClicks(dialog.password, " p w ");
    QCOMPARE(system->address, QString("host.example"));
    QCOMPARE(system->username, QString("admin"));
    QCOMPARE(system->password, QString(" p w "));
    QCOMPARE(dialog.password->echoMode(), QLineEdit::Password);
    // The user name takes no blanks, the name no slash.
    QTest::keyClicks(dialog.username, " x");
    QCOMPARE(dialog.username->text(), QString("adminx"));
    QTest::keyClicks(dialog.name, "/1");
    QCOMPARE(system->text(0), QString("Core1"));

    dialog.autoConnect->click();
    QVERIFY(system->autoconnect);

    // A folder shows its name only.
    dialog.tree->setCurrentItem(dialog.tree->firstChild());
    QVERIFY(dialog.address->text().isEmpty());
    QVERIFY(dialog.address->isHidden());
    QVERIFY(dialog.autoConnect->isHidden());
    QVERIFY(!dialog.name->isHidden());
    QCOMPARE(dialog.name->text(), QString("Corvane Systems"));
    QTest::keyClicks(dialog.name, "  ");
    QCOMPARE(dialog.tree->firstChild()->text(0), QString("Corvane Systems"));

    dialog.tree->setCurrentItem(system);
    QVERIFY(!dialog.address->isHidden());
    QCOMPARE(dialog.address->text(), QString("host.example"));
    QVERIFY(dialog.autoConnect->isChecked());

    dialog.tree->setCurrentItem(nullptr);
    QVERIFY(dialog.name->isHidden());
}

void TstReportSystemManager::connectButtonNeedsAddressAndUser()
{
    Dialog dialog;
    dialog.addSystem(FolderItem::asFolder(dialog.tree->firstChild()), "Core");
    QVERIFY(!dialog.connectButton->isEnabled());
    QTest::keyClicks(dialog.address, " ");
    QVERIFY(!dialog.connectButton->isEnabled());
    QTest::keyClicks(dialog.username, "u");
    QVERIFY(dialog.connectButton->isEnabled());
}

void TstReportSystemManager::unnamedItemsGetNamesWhenLeft()
{
    Dialog dialog;
    FolderItem *top = FolderItem::asFolder(dialog.tree->firstChild());
    SystemItem *system = dialog.addSystem(top, "Core");
    dialog.name->clear();
    QTest::keyClicks(dialog.name, "x");
    QTest::keyClick(dialog.name, Qt::Key_Backspace);
    QCOMPARE(system->text(0), QString());
    dialog.tree->setCurrentItem(top);
    QCOMPARE(system->text(0), QString("System"));

    dialog.newFolder->click();
    CVListViewItem *folder = dialog.tree->currentItem();
    dialog.name->selectAll();
    QTest::keyClick(dialog.name, Qt::Key_Delete);
    QCOMPARE(folder->text(0), QString());
    dialog.tree->setCurrentItem(top);
    QCOMPARE(folder->text(0), QString("Folder"));

    // With a top-level folder of that name, the next one is numbered.
    dialog.newFolder->click();
    folder = dialog.tree->currentItem();
    folder->setText(0, QString());
    dialog.tree->setCurrentItem(top);
    QCOMPARE(folder->text(0), QString("Folder (1)"));
    top->setText(0, "System");
    system->setText(0, QString());
    dialog.tree->setCurrentItem(system);
    dialog.tree->setCurrentItem(top);
    QCOMPARE(system->text(0), QString("System 1"));
}

void TstReportSystemManager::saveAndLoad()
{
    {
        Dialog dialog;
        FolderItem *lab = FolderItem::asFolder(dialog.tree->firstChild());
        lab->setText(0, "Lab");
        FolderItem *racks = new FolderItem(lab, dialog.manager.get(), "Racks");
        SystemItem *other = dialog.addSystem(lab, "Other");
        other->address = "o";
        SystemItem *core = dialog.addSystem(racks, "Core");
        core->address = "10.0.0.1";
        setEveryMember(core, "p\u00e4ss \u20ac");
        dialog.tree->setCurrentItem(core);
        other->parent()->setOpen(true);
        dialog.save->click();
        QVERIFY(!dialog.manager->isUnsaved());
        QVERIFY(!dialog.save->isEnabled());
    }
    {
        const std::unique_ptr<QSettings> systems(systemsSettings());
        systems->beginGroup("Systems/Lab/Racks/Core");
        QCOMPARE(systems->value("Address").toString(), QString("10.0.0.1"));
        QCOMPARE(systems->value("LastSelected").toBool(), true);
        QCOMPARE(systems->childKeys().size(), 10);
        QVERIFY(!systems->value("Password").toByteArray().contains("p\xc3\xa4ss"));
        systems->endGroup();
        QCOMPARE(systems->value("Systems/Lab/Other/LastSelected").toBool(), false);
        QCOMPARE(systems->value("Systems/Lab/FolderOpen").toBool(), true);
        QCOMPARE(systems->value("Systems/Lab/Racks/FolderOpen").toBool(), true);
        // The last selected system is shown also when its folder was left closed.
        systems->setValue("Systems/Lab/Racks/FolderOpen", false);
        // What the system manager wrote, the system store reads.
        SystemStore store(systems->organizationName(), systems->applicationName());
        store.beginGroup("Systems");
        const SystemStore::System record = store.systemByName("Lab/Racks/Core");
        QCOMPARE(record.password, QString("p\u00e4ss \u20ac"));
        QCOMPARE(record.syncedsystems, QStringList({ "a", "b" }));
        QVERIFY(record.usedifferentpasswords);
        QCOMPARE(record.defaultview, QString("Reports"));
    }
    Dialog dialog;
    SystemItem *core = SystemItem::asSystem(dialog.tree->currentItem());
    QVERIFY(core);
    QCOMPARE(core->text(0), QString("Core"));
    QCOMPARE(core->parent()->text(0), QString("Racks"));
    QCOMPARE(core->address, QString("10.0.0.1"));
    QCOMPARE(core->password, QString("p\u00e4ss \u20ac"));
    QVERIFY(core->autoconnect && core->usecompression && core->differentpasswords);
    QVERIFY(core->useproxy);
    QCOMPARE(core->defaultview, QString("Reports"));
    QCOMPARE(core->syncedsystems, QStringList({ "a", "b" }));
    QVERIFY(find(dialog.tree, "Lab")->isOpen());
    QVERIFY(find(dialog.tree, "Lab/Racks")->isOpen());
    QCOMPARE(dialog.address->text(), QString("10.0.0.1"));
    QVERIFY(dialog.useProxy->isChecked());
    QVERIFY(!dialog.manager->isUnsaved());
    const SystemStore::System selected = dialog.manager->selectedSystem();
    QCOMPARE(selected.name, QString("Core"));
    QCOMPARE(selected.password, QString("p\u00e4ss \u20ac"));
    QVERIFY(selected.defaultview.isEmpty());
}

void TstReportSystemManager::handMadeTopLevelSystemGroupIsAFolder()
{
    {
        const std::unique_ptr<QSettings> systems(systemsSettings());
        systems->setValue("Systems/Edge/Address", "h");
        systems->setValue("Systems/Edge/Inner/Address", "i");
    }
    Dialog dialog;
    FolderItem *edge = FolderItem::asFolder(find(dialog.tree, "Edge"));
    QVERIFY(edge);
    QVERIFY(SystemItem::asSystem(find(dialog.tree, "Edge/Inner")));
}

void TstReportSystemManager::unnamedSelectedFolderSavedAsFolder()
{
    Dialog dialog;
    dialog.tree->firstChild()->setText(0, "Folder");
    dialog.newFolder->click();
    CVListViewItem *unnamed = dialog.tree->currentItem();
    unnamed->setText(0, QString());
    dialog.save->click();
    QCOMPARE(unnamed->text(0), QString());
    const std::unique_ptr<QSettings> systems(systemsSettings());
    systems->beginGroup("Systems");
    QCOMPARE(systems->childGroups(), QStringList({ "Folder", "Folder 1" }));
}

void TstReportSystemManager::siblingsWithEqualNamesKeptApart()
{
    {
        Dialog dialog;
        FolderItem *top = FolderItem::asFolder(dialog.tree->firstChild());
        dialog.addSystem(top, "Same")->address = "first";
        dialog.addSystem(top, "Other")->address = "second";
        find(dialog.tree, "Corvane Systems/Other")->setText(0, "Same");
        dialog.save->click();
    }
    Dialog dialog;
    QCOMPARE(childNames(dialog.tree->firstChild()), QStringList({ "Same", "Same (2)" }));
    QStringList addresses;
    for (CVListViewItem *item = dialog.tree->firstChild()->firstChild(); item;
         item = item->nextSibling())
        addresses << SystemItem::asSystem(item)->address;
    addresses.sort();
    QCOMPARE(addresses, QStringList({ "first", "second" }));
}

void TstReportSystemManager::namesWithSlashKeepTheTreeShape()
{
    {
        Dialog dialog;
        FolderItem *top = FolderItem::asFolder(dialog.tree->firstChild());
        SystemItem *system = dialog.addSystem(top, "Core");
        system->address = "h";
        // An in-place rename has no validator.
        system->setText(0, "a/b");
        dialog.save->click();
    }
    Dialog dialog;
    QVERIFY(SystemItem::asSystem(find(dialog.tree, "Corvane Systems/a-b")));
}

void TstReportSystemManager::acceptWithFolderSavesAndStays()
{
    Dialog dialog;
    dialog.manager->show();
    dialog.newFolder->click();
    dialog.manager->accept();
    QVERIFY(dialog.manager->isVisible());
    QVERIFY(!dialog.manager->isUnsaved());
    const std::unique_ptr<QSettings> systems(systemsSettings());
    QCOMPARE(systems->value("Systems/New Folder/FolderOpen").isValid(), true);
}

void TstReportSystemManager::acceptWithIncompleteSystemWarns_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("warning");
    QTest::newRow("no address") << "" << "u" << "No address specified";
    QTest::newRow("blank address") << "   " << "u" << "No address specified";
    QTest::newRow("no user name") << "h" << "" << "No username specified";
}

void TstReportSystemManager::acceptWithIncompleteSystemWarns()
{
    QFETCH(QString, address);
    QFETCH(QString, user);
    Dialog dialog;
    dialog.manager->show();
    dialog.addSystem(FolderItem::asFolder(dialog.tree->firstChild()), "Core");
    QTest::keyClicks(dialog.address, address);
    QTest::keyClicks(dialog.username, user);
    QString text;
    answerMessageBox(QMessageBox::Ok, &text);
    dialog.manager->accept();
    QTEST(text, "warning");
    QVERIFY(dialog.manager->isVisible());
    // Saved all the same.
    QVERIFY(!dialog.manager->isUnsaved());
}

void TstReportSystemManager::doubleClickAcceptsCompleteSystem()
{
    Dialog dialog;
    dialog.manager->show();
    SystemItem *system = dialog.addSystem(FolderItem::asFolder(dialog.tree->firstChild()), "Core");
    QTest::keyClicks(dialog.address, "h");
    QTest::keyClicks(dialog.username, "u");
    QTest::keyClicks(dialog.password, "secret");
    QMetaObject::invokeMethod(dialog.tree, "doubleClicked", Q_ARG(CVListViewItem *, system));
    QVERIFY(!dialog.manager->isVisible());
    QCOMPARE(dialog.manager->result(), int(QDialog::Accepted));
    QVERIFY(QSettings().contains("SystemManager/Geometry"));
    QVERIFY(QSettings().contains("SystemManager/SplitterSizes"));
    const SystemStore::System selected = dialog.manager->selectedSystem();
    QCOMPARE(selected.address, QString("h"));
    QCOMPARE(selected.password, QString("secret"));
    QCOMPARE(SystemStore::System::fromUrl(selected.toUrl()).password, QString("secret"));
}

void TstReportSystemManager::closeAsksAboutChanges_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("stays");
    QTest::addColumn<QStringList>("treeAfter");
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("Cancel") << int(QMessageBox::Cancel) << true
                            << QStringList({ "Corvane Systems", "New Folder" })
                            << QStringList({ "Corvane Systems" });
    QTest::newRow("No") << int(QMessageBox::No) << false << QStringList({ "Corvane Systems" })
                        << QStringList({ "Corvane Systems" });
    QTest::newRow("Yes") << int(QMessageBox::Yes) << false
                         << QStringList({ "Corvane Systems", "New Folder" })
                         << QStringList({ "Corvane Systems", "New Folder" });
}

void TstReportSystemManager::closeAsksAboutChanges()
{
    QFETCH(int, answer);
    {
        Dialog first;
        first.manager->saveSystems();
    }
    Dialog dialog;
    dialog.manager->show();
    // Nothing changed: no question.
    dialog.close->click();
    QVERIFY(!dialog.manager->isVisible());
    dialog.manager->show();
    dialog.newFolder->click();
    QString text;
    answerMessageBox(QMessageBox::StandardButton(answer), &text);
    dialog.close->click();
    QCOMPARE(text, QString("You have made unsaved changes to your systems, save now?"));
    QTEST(dialog.manager->isVisible(), "stays");
    QTEST(topLevelNames(dialog.tree), "treeAfter");
    const std::unique_ptr<QSettings> systems(systemsSettings());
    systems->beginGroup("Systems");
    QTEST(systems->childGroups(), "stored");
}

void TstReportSystemManager::escapeEndsRenameBeforeClosing()
{
    Dialog dialog;
    dialog.manager->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.manager.get()));
    QShortcut *escape = dialog.manager->findChild<QShortcut *>();
    QVERIFY(escape);
    QCOMPARE(escape->key(), QKeySequence(Qt::Key_Escape));
    dialog.tree->setCurrentItem(dialog.tree->firstChild());
    dialog.manager->onRename();
    QVERIFY(dialog.tree->currentItem()->isRenaming());
    emit escape->activated();
    QVERIFY(!dialog.tree->currentItem()->isRenaming());
    QVERIFY(dialog.manager->isVisible());
    emit escape->activated();
    QVERIFY(!dialog.manager->isVisible());
}

void TstReportSystemManager::contextMenus_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("empty space") << QString()
                                 << QStringList({ "New &Folder", "", "Import Systems...",
                                                  "Export All Systems..." });
    QTest::newRow("folder") << "Corvane Systems"
                            << QStringList({ "New &System", "New &Folder", "", "&Rename",
                                             "&Delete", "", "Import Systems...",
                                             "Export All Systems..." });
    QTest::newRow("system") << "Corvane Systems/Core"
                            << QStringList({ "&Rename", "&Delete", "", "Import Systems...",
                                             "Export All Systems..." });
}

void TstReportSystemManager::contextMenus()
{
    QFETCH(QString, item);
    Dialog dialog;
    dialog.addSystem(FolderItem::asFolder(dialog.tree->firstChild()), "Core");
    QStringList entries;
    onNextModal([&entries](QWidget *widget) {
        QMenu *menu = qobject_cast<QMenu *>(widget);
        if (!menu)
            return;
        for (QAction *action : menu->actions())
            entries << action->text();
        menu->close();
    });
    dialog.manager->onContextMenuRequested(item.isEmpty() ? nullptr : find(dialog.tree, item),
                                           QPoint(10, 10));
    QTEST(entries, "entries");
}

void TstReportSystemManager::deleteItem()
{
    Dialog dialog;
    FolderItem *top = FolderItem::asFolder(dialog.tree->firstChild());
    dialog.addSystem(top, "Core");
    dialog.manager->setUnsaved(false);
    dialog.tree->setCurrentItem(top);
    dialog.manager->onDelete();
    QVERIFY(topLevelNames(dialog.tree).isEmpty());
    QVERIFY(dialog.manager->isUnsaved());
    QVERIFY(!dialog.tree->currentItem());
    dialog.manager->setUnsaved(false);
    dialog.manager->onDelete();
    QVERIFY(dialog.manager->isUnsaved());
}

void TstReportSystemManager::exportAndImport()
{
    const QString file = env.path("systems.smx");
    {
        Dialog dialog;
        FolderItem *top = FolderItem::asFolder(dialog.tree->firstChild());
        top->setText(0, "Lab");
        SystemItem *core = dialog.addSystem(top, "Core");
        core->address = "h";
        core->password = "secret \u00e4";
        core->useproxy = true;
        new FolderItem(top, dialog.manager.get(), "Racks");
        QVERIFY(dialog.manager->exportSystems(file));
    }
    struct stat info;
    QVERIFY(stat(QFile::encodeName(file).constData(), &info) == 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    QFile exported(file);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    const QByteArray text = exported.readAll();
    QVERIFY(text.startsWith("<!DOCTYPE cvclient-systemmanager-export>\n<Systems>\n <folder"));
    QVERIFY(!text.contains("private2"));
    QDomDocument document;
    QVERIFY(document.setContent(text));
    QCOMPARE(document.documentElement().firstChildElement().attribute("name"), QString("Lab"));

    Dialog dialog;
    dialog.tree->firstChild()->setText(0, "Lab");
    QVERIFY(dialog.manager->importSystems(file));
    QVERIFY(dialog.manager->importSystems(file));
    QCOMPARE(topLevelNames(dialog.tree), QStringList({ "Lab", "Lab (2)", "Lab (3)" }));
    QVERIFY(dialog.manager->isUnsaved());
    SystemItem *core = SystemItem::asSystem(find(dialog.tree, "Lab (2)/Core"));
    QVERIFY(core);
    QCOMPARE(core->password, QString("secret \u00e4"));
    QVERIFY(core->useproxy);
    QVERIFY(FolderItem::asFolder(find(dialog.tree, "Lab (3)/Racks")));
    QVERIFY(!find(dialog.tree, "Lab (2)")->isOpen());
}

void TstReportSystemManager::importOfMalformedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QStringList>("added");

    QTest::newRow("not XML") << QByteArray("<Systems><folder name=\"x\">") << false
                             << QStringList();
    QTest::newRow("empty file") << QByteArray() << false << QStringList();
    QTest::newRow("binary") << QByteArray("\x00\x01\x02\xff", 4) << false << QStringList();
    QByteArray deep = "<Systems>";
    for (int i = 0; i < 50; ++i)
        deep += "<folder name=\"f\">";
    for (int i = 0; i < 50; ++i)
        deep += "</folder>";
    QTest::newRow("50 folders deep") << deep + "</Systems>" << false << QStringList();
    QTest::newRow("entity expansion")
            << QByteArray("<!DOCTYPE Systems [<!ENTITY a \"aaaaaaaaaa\">"
                          "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                          "<Systems><folder name=\"&b;\"/></Systems>")
            << false << QStringList();
    QTest::newRow("5 MB") << "<Systems><folder name=\"" + QByteArray(5 << 20, 'x')
                                     + "\"/></Systems>"
                          << false << QStringList();
    QTest::newRow("a system at the top")
            << QByteArray("<Systems><system name=\"s\" address=\"h\"/><folder name=\"F\"/>"
                          "</Systems>")
            << true << QStringList({ "F" });
    QTest::newRow("no folders") << QByteArray("<Systems/>") << true << QStringList();
    QTest::newRow("other root, name with slash")
            << QByteArray("<Other><folder name=\"a/b\"><system name=\"c/d\"/></folder></Other>")
            << true << QStringList({ "a-b" });
}

void TstReportSystemManager::importOfMalformedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, added);
    const QString file = env.path("import.smx");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(content);
    out.close();
    Dialog dialog;
    QTEST(dialog.manager->importSystems(file), "read");
    QCOMPARE(topLevelNames(dialog.tree), QStringList({ "Corvane Systems" }) + added);
    QCOMPARE(dialog.manager->isUnsaved(), !added.isEmpty());
    QVERIFY(!dialog.manager->importSystems(env.path("missing.smx")));
}

void TstReportSystemManager::fileDialogsFollowLastDirectory()
{
    QDir().mkpath(env.path("exports"));
    const QString file = env.path("exports/all.smx");
    Dialog dialog;
    QString startDirectory;
    QString filter;
    onNextModal([&](QWidget *widget) {
        QFileDialog *fileDialog = qobject_cast<QFileDialog *>(widget);
        if (!fileDialog)
            return;
        startDirectory = fileDialog->directory().absolutePath();
        filter = fileDialog->nameFilters().join(";;");
        focusFileName(fileDialog);
        chooseFile(fileDialog, file);
    });
    dialog.manager->onExportSystems();
    QCOMPARE(startDirectory, QDir::homePath());
    QCOMPARE(filter, QString("Corvane System Manager XML (*.smx);;*.*"));
    QVERIFY(QFile::exists(file));
    QCOMPARE(QSettings().value("SystemManager/FileDialogDir").toString(), env.path("exports"));

    onNextModal([&](QWidget *widget) {
        QFileDialog *fileDialog = qobject_cast<QFileDialog *>(widget);
        if (!fileDialog)
            return;
        startDirectory = fileDialog->directory().absolutePath();
        focusFileName(fileDialog);
        chooseFile(fileDialog, file);
    });
    dialog.manager->onImportSystems();
    QCOMPARE(startDirectory, env.path("exports"));
    QCOMPARE(topLevelNames(dialog.tree),
             QStringList({ "Corvane Systems", "Corvane Systems (2)" }));
}

void TstReportSystemManager::dropOutsideFolders()
{
    Dialog dialog;
    FolderItem *top = FolderItem::asFolder(dialog.tree->firstChild());
    FolderItem *sub = new FolderItem(top, dialog.manager.get(), "Corvane Systems");
    new SystemItem(sub, dialog.manager.get(), "Inner");
    SystemItem *system = dialog.addSystem(top, "Core");
    dialog.manager->setUnsaved(false);

    const auto drop = [&](CVListViewItem *item, const QObject *source) {
        QMimeData *data = item->mimeData();
        QDropEvent event(QPointF(1, 1), Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton,
                         Qt::NoModifier);
        event.setDropAction(Qt::CopyAction);
        event.ignore();
        dialog.manager->dropFrom(&event, source);
        const bool moved = event.isAccepted() && event.dropAction() == Qt::MoveAction;
        const bool accepted = event.isAccepted();
        delete data;
        return accepted ? (moved ? 2 : 1) : 0;
    };
    // A top-level folder stands outside any folder already; a system cannot.
    QCOMPARE(drop(top, dialog.tree), 0);
    QCOMPARE(drop(system, dialog.tree), 0);
    QCOMPARE(drop(system, nullptr), 0);
    // A sub-folder moves to the top level, named apart from the folder there.
    QCOMPARE(drop(sub, dialog.tree), 2);
    QCOMPARE(topLevelNames(dialog.tree),
             QStringList({ "Corvane Systems", "Corvane Systems (2)" }));
    QCOMPARE(childNames(find(dialog.tree, "Corvane Systems (2)")), QStringList({ "Inner" }));
    QVERIFY(!dialog.manager->isUnsaved());
    sub->dragFinished(Qt::MoveAction);
    QVERIFY(dialog.manager->isUnsaved());
    // From another program: added, and the tree has changed.
    dialog.manager->setUnsaved(false);
    QCOMPARE(drop(top, nullptr), 1);
    QCOMPARE(topLevelNames(dialog.tree).size(), 3);
    QVERIFY(dialog.manager->isUnsaved());

    QMimeData garbage;
    garbage.setData(mimeType, "<folder");
    QDropEvent event(QPointF(1, 1), Qt::CopyAction, &garbage, Qt::LeftButton, Qt::NoModifier);
    event.ignore();
    dialog.manager->dropFrom(&event, nullptr);
    QVERIFY(!event.isAccepted());
    QCOMPARE(topLevelNames(dialog.tree).size(), 3);
}

void TstReportSystemManager::quickConnectClosesWhenAccepted()
{
    Dialog dialog;
    dialog.manager->show();
    dialog.quickConnect->click();
    QVERIFY(dialog.manager->isVisible());

    int made = 0;
    ReportSystemManager::setQuickConnectDialogFactory([&made](QWidget *parent) {
        ++made;
        QDialog *quick = new QDialog(parent);
        QTimer::singleShot(0, quick, SLOT(accept()));
        return quick;
    });
    dialog.quickConnect->click();
    QCOMPARE(made, 1);
    QVERIFY(!dialog.manager->isVisible());
    QCOMPARE(dialog.manager->result(), int(QDialog::Rejected));
    QVERIFY(dialog.manager->findChildren<QDialog *>().isEmpty());
}

QTEST_MAIN(TstReportSystemManager)
#include "tst_reportsystemmanager.moc"
