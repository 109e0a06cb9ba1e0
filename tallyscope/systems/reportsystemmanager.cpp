#include "reportsystemmanager.h"

#include "cachedicon.h"
#include "cvheader.h"
#include "cvhidebar.h"
#include "cvlistview.h"
#include "folderitem.h"
#include "systemitem.h"
#include "systemkeys_p.h"
#include "systemnames_p.h"
#include "systemsxml_p.h"
#include "systemslog_p.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegExpValidator>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace CVReportView {

namespace {

std::function<QDialog *(QWidget *)> &quickConnectDialogFactory()
{
    static std::function<QDialog *(QWidget *)> factory;
    return factory;
}

QFrame *sunkenLine(QWidget *parent)
{
    QFrame *line = new QFrame(parent);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    return line;
}

} // namespace

void ReportSystemManager::setQuickConnectDialogFactory(
        std::function<QDialog *(QWidget *parent)> factory)
{
    quickConnectDialogFactory() = std::move(factory);
}

ReportSystemManager::ReportSystemManager(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("%1 - System Manager").arg(SystemKeys::productWord));
    buildWidgets();
    loadSystems();
    resize(640, 400);
    QSettings settings;
    restoreGeometry(settings.value(QStringLiteral("SystemManager/Geometry")).toByteArray());
    m_splitter->restoreState(
            settings.value(QStringLiteral("SystemManager/SplitterSizes")).toByteArray());
    onSelectionChanged(m_tree->currentItem(), nullptr);
    QTimer::singleShot(10, this, SLOT(ensureSelectedSystemVisible()));
}

ReportSystemManager::~ReportSystemManager()
{
    // The items go while every widget they report to is still there.
    m_tree->disconnect(this);
    m_tree->clear();
}

void ReportSystemManager::buildWidgets()
{
    const bool buttonIcons = style()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons);
    const auto iconFor = [buttonIcons](QPushButton *button, const char *name) {
        if (buttonIcons)
            button->setIcon(cachedIcon(QLatin1String(name)));
    };

    m_splitter = new QSplitter(this);

    QWidget *treePane = new QWidget(m_splitter);
    QVBoxLayout *treeLayout = new QVBoxLayout(treePane);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    m_tree = new CVListView(treePane);
    m_tree->setObjectName(QStringLiteral("m_tree"));
    treeLayout->addWidget(m_tree);
    QHBoxLayout *treeButtons = new QHBoxLayout;
    treeButtons->addStretch();
    QPushButton *newFolderButton = new QPushButton(tr("New &Folder"), treePane);
    newFolderButton->setObjectName(QStringLiteral("m_newFolderButton"));
    iconFor(newFolderButton, "folder_add.png");
    connect(newFolderButton, SIGNAL(clicked()), this, SLOT(onNewFolder()));
    treeButtons->addWidget(newFolderButton);
    m_newSystemButton = new QPushButton(tr("New &System"), treePane);
    m_newSystemButton->setObjectName(QStringLiteral("m_newSystemButton"));
    iconFor(m_newSystemButton, "server_add.png");
    m_newSystemButton->setEnabled(false);
    connect(m_newSystemButton, SIGNAL(clicked()), this, SLOT(onNewSystem()));
    treeButtons->addWidget(m_newSystemButton);
    treeLayout->addLayout(treeButtons);
    m_splitter->setStretchFactor(0, 10);

    QWidget *propertyPane = new QWidget(m_splitter);
    QFormLayout *form = new QFormLayout(propertyPane);
    form->setContentsMargins(form->spacing(), 0, 0, 0);
    const auto field = [this, propertyPane, form](const QString &label, const char *name) {
        QLineEdit *edit = new QLineEdit(propertyPane);
        edit->setObjectName(QLatin1String(name));
        QLabel *title = new QLabel(label, propertyPane);
        title->setBuddy(edit);
        m_labels.append(title);
        form->addRow(title, edit);
        return edit;
    };
    m_name = field(tr("&Name:"), "m_name");
    m_name->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("[^/]*")), m_name));
    m_separator = sunkenLine(propertyPane);
    form->addRow(m_separator);
    m_address = field(tr("&Address:"), "m_address");
    m_username = field(tr("&Username:"), "m_username");
    m_username->setValidator(
            new QRegExpValidator(QRegExp(QStringLiteral("^[^\\s]+")), m_username));
    m_password = field(tr("&Password:"), "m_password");
    m_password->setEchoMode(QLineEdit::Password);
    m_autoConnect = new QCheckBox(tr("Aut&omatically connect to this system on startup"),
                                  propertyPane);
    m_autoConnect->setObjectName(QStringLiteral("m_autoConnect"));
    form->addRow(m_autoConnect);
    m_advanced = new CVHideBar(tr("Advanced options"), propertyPane);
    m_advanced->setObjectName(QStringLiteral("m_advanced"));
    QWidget *advanced = new QWidget;
    QGridLayout *advancedLayout = new QGridLayout(advanced);
    advancedLayout->setContentsMargins(0, 0, 0, 0);
    m_useProxy = new QCheckBox(tr("Use proxy if available"), advanced);
    m_useProxy->setObjectName(QStringLiteral("m_useProxy"));
    advancedLayout->addWidget(m_useProxy, 2, 0, 1, -1);
    advancedLayout->setColumnStretch(1, 10);
    m_advanced->setWidget(advanced);
    m_advanced->setWidgetVisible(false);
    form->addRow(m_advanced);
    // Read once: a proxy configured later counts from the next start.
    m_useProxy->setEnabled(
            !QSettings().value(QStringLiteral("Proxy/Host")).toString().isEmpty());

    QDialogButtonBox *buttons = new QDialogButtonBox(this);
    QPushButton *quickConnectButton =
            buttons->addButton(tr("&Quick Connect"), QDialogButtonBox::ResetRole);
    quickConnectButton->setObjectName(QStringLiteral("m_quickConnectButton"));
    iconFor(quickConnectButton, "flash.png");
    connect(quickConnectButton, SIGNAL(clicked()), this, SLOT(quickConnect()));
    m_saveButton = buttons->addButton(tr("Save"), QDialogButtonBox::ActionRole);
    m_saveButton->setObjectName(QStringLiteral("m_saveButton"));
    iconFor(m_saveButton, "disk_blue.png");
    m_saveButton->setEnabled(false);
    connect(m_saveButton, SIGNAL(clicked()), this, SLOT(saveSystems()));
    m_connectButton = buttons->addButton(tr("&Connect"), QDialogButtonBox::AcceptRole);
    m_connectButton->setObjectName(QStringLiteral("m_connectButton"));
    iconFor(m_connectButton, "server_connection.png");
    m_connectButton->setDefault(true);
    m_connectButton->setEnabled(false);
    connect(m_connectButton, SIGNAL(clicked()), this, SLOT(accept()));
    QPushButton *closeButton = buttons->addButton(tr("C&lose"), QDialogButtonBox::RejectRole);
    closeButton->setObjectName(QStringLiteral("m_closeButton"));
    iconFor(closeButton, "exit.png");
    connect(closeButton, SIGNAL(clicked()), this, SLOT(reject()));

    QVBoxLayout *layout = new QVBoxLayout(this);
    layout->addWidget(m_splitter);
    layout->addWidget(sunkenLine(this));
    layout->addWidget(buttons);

    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_escape->setContext(Qt::WindowShortcut);
    connect(m_escape, SIGNAL(activated()), this, SLOT(onEscape()));

    m_tree->addColumn(QString(), -1, Qt::AlignLeft, true);
    m_tree->header()->setVisible(false);
    m_tree->viewport()->setAcceptDrops(true);
    m_tree->setDropFormats(m_tree->dropFormats() << QLatin1String(SystemsXml::mimeType));

    connect(m_tree, SIGNAL(selectionChanged(CVListViewItem*,CVListViewItem*)),
            this, SLOT(onSelectionChanged(CVListViewItem*,CVListViewItem*)));
    connect(m_tree, SIGNAL(itemRenamed(CVListViewItem*,int)), this, SLOT(onItemRenamed()));
    connect(m_tree, SIGNAL(renameCanceled(CVListViewItem*)), this, SLOT(onRenameCanceled()));
    connect(m_tree, SIGNAL(contextMenuRequested(CVListViewItem*,QPoint,int)),
            this, SLOT(onContextMenuRequested(CVListViewItem*,QPoint)));
    connect(m_tree, SIGNAL(doubleClicked(CVListViewItem*)), this, SLOT(accept()));
    connect(m_tree, SIGNAL(returnPressed(CVListViewItem*)), this, SLOT(accept()));
    connect(m_tree, SIGNAL(dropped(QDropEvent*,CVListViewItem*)),
            this, SLOT(handleListViewDrop(QDropEvent*,CVListViewItem*)));
    for (QLineEdit *edit : { m_name, m_address, m_username }) {
        connect(edit, SIGNAL(textEdited(QString)), this, SLOT(onPropertyEdited()));
        connect(edit, SIGNAL(textChanged(QString)), this, SLOT(updateConnectButton()));
    }
    connect(m_password, SIGNAL(textEdited(QString)), this, SLOT(onPropertyEdited()));
    connect(m_autoConnect, SIGNAL(clicked()), this, SLOT(onPropertyEdited()));
    connect(m_useProxy, SIGNAL(clicked()), this, SLOT(onPropertyEdited()));
}

SystemStore::System ReportSystemManager::selectedSystem() const
{
    const SystemItem *system = SystemTreeItem::asSystem(m_tree->currentItem());
    if (!system)
        return SystemStore::System();
    return SystemStore::System(system->text(0), system->address, system->username,
                               system->password, system->syncedsystems,
                               system->differentpasswords, system->useproxy);
}

void ReportSystemManager::setUnsaved(bool unsaved)
{
    m_unsaved = unsaved;
    m_saveButton->setEnabled(unsaved);
}

void ReportSystemManager::setUnsaved()
{
    setUnsaved(true);
}

void ReportSystemManager::updateConnectButton()
{
    m_connectButton->setEnabled(!m_address->text().isEmpty() && !m_username->text().isEmpty());
}

bool ReportSystemManager::topLevelFolderHas(const QString &name) const
{
    return SystemNames::childHasName(m_tree, nullptr, name, [](CVListViewItem *item) {
        return SystemTreeItem::asFolder(item) != nullptr;
    });
}

QString ReportSystemManager::freeTopLevelName(const QString &base) const
{
    return SystemNames::unique(base, QStringLiteral("%1 (%2)"), 2,
                               [this](const QString &name) { return topLevelFolderHas(name); });
}

FolderItem *ReportSystemManager::newTopLevelFolder(const QString &name)
{
    return new FolderItem(m_tree, this, name);
}

void ReportSystemManager::onNewFolder()
{
    FolderItem *folder = newTopLevelFolder(freeTopLevelName(tr("New Folder")));
    m_tree->setCurrentItem(folder);
    m_name->setFocus(Qt::OtherFocusReason);
    m_name->selectAll();
    setUnsaved(true);
}

void ReportSystemManager::onNewSubFolder()
{
    FolderItem *parent = SystemTreeItem::asFolder(m_tree->currentItem());
    if (!parent)
        return;
    FolderItem *folder = new FolderItem(parent, this, freeTopLevelName(tr("New Folder")));
    parent->setOpen(true);
    m_tree->setCurrentItem(folder);
    m_name->setFocus(Qt::OtherFocusReason);
    m_name->selectAll();
    setUnsaved(true);
}

void ReportSystemManager::onNewSystem()
{
    CVListViewItem *current = m_tree->currentItem();
    FolderItem *parent = SystemTreeItem::asFolder(current);
    if (!parent && current)
        parent = SystemTreeItem::asFolder(current->parent());
    if (!parent)
        return;
    const QString name = SystemNames::unique(
            tr("New System"), QStringLiteral("%1 (%2)"), 2, [this, parent](const QString &c) {
                return SystemNames::childHasName(m_tree, parent, c, [](CVListViewItem *item) {
                    return SystemTreeItem::asSystem(item) != nullptr;
                });
            });
    SystemItem *system = new SystemItem(parent, this, name);
    parent->setOpen(true);
    m_tree->setCurrentItem(system);
    m_name->setFocus(Qt::OtherFocusReason);
    m_name->selectAll();
    setUnsaved(true);
}

void ReportSystemManager::showSystemFields(bool visible)
{
    for (QWidget *widget : std::initializer_list<QWidget *>{
                 m_address, m_username, m_password, m_autoConnect, m_separator, m_advanced })
        widget->setVisible(visible);
    for (QLabel *label : qAsConst(m_labels))
        label->setVisible(visible);
}

void ReportSystemManager::onSelectionChanged(CVListViewItem *current, CVListViewItem *previous)
{
    if (previous && previous->text(0).isEmpty()) {
        const auto taken = [this](const QString &name) { return topLevelFolderHas(name); };
        if (SystemTreeItem::asFolder(previous))
            previous->setText(0, SystemNames::unique(tr("Folder"), QStringLiteral("%1 (%2)"), 1,
                                                     taken));
        else if (SystemTreeItem::asSystem(previous))
            previous->setText(0, SystemNames::unique(tr("System"), QStringLiteral("%1 %2"), 1,
                                                     taken));
    }
    m_newSystemButton->setEnabled(current != nullptr);

    if (const SystemItem *system = SystemTreeItem::asSystem(current)) {
        m_name->setText(system->text(0));
        m_address->setText(system->address);
        m_username->setText(system->username);
        m_password->setText(system->password);
        m_autoConnect->setChecked(system->autoconnect);
        m_useProxy->setChecked(system->useproxy);
        m_name->setVisible(true);
        showSystemFields(true);
        m_advanced->setWidgetVisible(system->useproxy);
        return;
    }
    m_address->clear();
    m_username->clear();
    m_password->clear();
    m_autoConnect->setChecked(false);
    showSystemFields(false);
    m_advanced->setWidgetVisible(false);
    if (current) {
        m_name->setText(current->text(0));
        m_name->setVisible(true);
        m_labels.first()->setVisible(true);
    } else {
        m_name->clear();
        m_name->setVisible(false);
    }
}

void ReportSystemManager::onPropertyEdited()
{
    CVListViewItem *current = m_tree->currentItem();
    if (SystemTreeItem::asFolder(current)) {
        current->setText(0, m_name->text().trimmed());
        setUnsaved(true);
        return;
    }
    SystemItem *system = SystemTreeItem::asSystem(current);
    if (!system || !SystemTreeItem::asFolder(system->parent()))
        return;
    system->setText(0, m_name->text().trimmed());
    system->address = m_address->text().trimmed();
    system->username = m_username->text().trimmed();
    system->password = m_password->text();
    system->autoconnect = m_autoConnect->isChecked();
    system->useproxy = m_useProxy->isChecked();
    setUnsaved(true);
}

void ReportSystemManager::onItemRenamed()
{
    setUnsaved(true);
    m_escape->setEnabled(true);
}

void ReportSystemManager::onRenameCanceled()
{
    m_escape->setEnabled(true);
}

void ReportSystemManager::onRename()
{
    if (CVListViewItem *current = m_tree->currentItem())
        current->startRename(0);
}

void ReportSystemManager::onDelete()
{
    delete m_tree->currentItem();
    setUnsaved(true);
}

void ReportSystemManager::onEscape()
{
    CVListViewItem *current = m_tree->currentItem();
    if (current && current->isRenaming())
        current->cancelRename();
    else
        reject();
}

void ReportSystemManager::ensureSelectedSystemVisible()
{
    if (CVListViewItem *current = m_tree->currentItem())
        m_tree->ensureItemVisible(current);
}

void ReportSystemManager::quickConnect()
{
    const std::function<QDialog *(QWidget *)> &factory = quickConnectDialogFactory();
    if (!factory) {
        systemsLogDebug(QStringLiteral("ReportSystemManager: No quick connect dialog."));
        return;
    }
    const std::unique_ptr<QDialog> dialog(factory(this));
    if (dialog && dialog->exec() == QDialog::Accepted)
        close();
}

void ReportSystemManager::accept()
{
    saveSystems();
    const SystemItem *system = SystemTreeItem::asSystem(m_tree->currentItem());
    if (!system)
        return;
    if (system->address.isEmpty()) {
        QMessageBox::warning(this, windowTitle(), tr("No address specified"));
        return;
    }
    if (system->username.isEmpty()) {
        QMessageBox::warning(this, windowTitle(), tr("No username specified"));
        return;
    }
    saveLayout();
    QDialog::accept();
}

void ReportSystemManager::reject()
{
    if (m_unsaved) {
        switch (QMessageBox::question(
                this, windowTitle(),
                tr("You have made unsaved changes to your systems, save now?"),
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
        case QMessageBox::Yes:
            saveSystems();
            break;
        case QMessageBox::No:
            loadSystems();
            break;
        default:
            return;
        }
    }
    saveLayout();
    QDialog::reject();
}

void ReportSystemManager::onContextMenuRequested(CVListViewItem *item, const QPoint &pos)
{
    QMenu menu(this);
    if (SystemTreeItem::asFolder(item)) {
        menu.addAction(cachedIcon(QStringLiteral("server_add.png")), tr("New &System"),
                       this, SLOT(onNewSystem()));
        menu.addAction(cachedIcon(QStringLiteral("folder_add.png")), tr("New &Folder"),
                       this, SLOT(onNewSubFolder()));
        menu.addSeparator();
    }
    if (item) {
        menu.addAction(cachedIcon(QStringLiteral("pencil2.png")), tr("&Rename"),
                       this, SLOT(onRename()));
        menu.addAction(cachedIcon(QStringLiteral("delete2.png")), tr("&Delete"),
                       this, SLOT(onDelete()));
    } else {
        menu.addAction(cachedIcon(QStringLiteral("folder_add.png")), tr("New &Folder"),
                       this, SLOT(onNewFolder()));
    }
    menu.addSeparator();
    menu.addAction(tr("Import Systems..."), this, SLOT(onImportSystems()));
    menu.addAction(tr("Export All Systems..."), this, SLOT(onExportSystems()));
    menu.exec(pos);
}

} // namespace CVReportView
