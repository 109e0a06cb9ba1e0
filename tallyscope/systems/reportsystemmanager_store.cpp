// The system manager's tree in the settings, its layout keys, the export file and drops onto
// the tree outside any folder.
#include "reportsystemmanager.h"

#include "cvlistview.h"
#include "folderitem.h"
#include "settingskeys.h"
#include "systemcredentials.h"
#include "systemitem.h"
#include "systemkeys_p.h"
#include "systemnames_p.h"
#include "systemsxml_p.h"
#include "systemslog_p.h"

#include <QDir>
#include <QDomDocument>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QSplitter>
#include <QTextStream>

namespace CVReportView {

namespace {

QSettings *newSystemsSettings()
{
    const QStringList names = SystemStore::settingsNames();
    return new QSettings(names.at(0), names.at(1));
}

void addChildren(FolderItem *folder, const QDomElement &element)
{
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling())
        folder->addChildFromElement(node.toElement());
}

} // namespace

void ReportSystemManager::loadSystems()
{
    m_tree->clear();
    const std::unique_ptr<QSettings> settings(newSystemsSettings());
    settings->beginGroup(SystemStore::systemsGroup());
    const QStringList groups = settings->childGroups();
    if (groups.isEmpty())
        newTopLevelFolder(tr("%1 Systems").arg(SystemKeys::productWord));
    else
        loadGroups(nullptr, *settings, groups);
    settings->endGroup();
    setUnsaved(false);
}

void ReportSystemManager::loadGroups(CVListViewItem *parent, QSettings &settings,
                                     const QStringList &groups)
{
    for (const QString &group : groups) {
        settings.beginGroup(group);
        if (parent && settings.contains(SystemKeys::address)) {
            SystemItem *system = new SystemItem(parent, this, group);
            system->address = settings.value(SystemKeys::address).toString();
            system->username = settings.value(SystemKeys::username).toString();
            system->password = SystemCredentials::passwordFromStored(
                    settings.value(SystemKeys::password).toByteArray());
            system->autoconnect = settings.value(SystemKeys::autoConnect, false).toBool();
            system->defaultview = settings.value(SystemKeys::defaultView).toString();
            system->usecompression = settings.value(SystemKeys::useCompression, false).toBool();
            system->differentpasswords =
                    settings.value(SystemKeys::differentPasswords, false).toBool();
            system->useproxy = settings.value(SystemKeys::useProxy, false).toBool();
            system->syncedsystems = settings.value(SystemKeys::syncedSystems).toStringList();
            system->syncedsystems.removeAll(QString());
            if (settings.value(SystemKeys::lastSelected, false).toBool()) {
                m_tree->setCurrentItem(system);
                m_tree->ensureItemVisible(system);
            }
        } else {
            FolderItem *folder = parent ? new FolderItem(parent, this, group)
                                        : newTopLevelFolder(group);
            folder->setOpen(settings.value(SystemKeys::folderOpen, false).toBool());
            loadGroups(folder, settings, settings.childGroups());
        }
        settings.endGroup();
    }
}

QString ReportSystemManager::groupName(CVListViewItem *item, const QString &unnamedBase,
                                       QSet<QString> &taken) const
{
    QString name = item->text(0);
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (name.isEmpty())
        name = SystemNames::unique(unnamedBase, QStringLiteral("%1 %2"), 1,
                                   [this](const QString &c) { return topLevelFolderHas(c); });
    name = SystemNames::unique(name, QStringLiteral("%1 (%2)"), 2,
                               [&taken](const QString &c) { return taken.contains(c); });
    taken.insert(name);
    return name;
}

void ReportSystemManager::saveSystems()
{
    const std::unique_ptr<QSettings> settings(newSystemsSettings());
    settings->remove(SystemStore::systemsGroup());
    settings->beginGroup(SystemStore::systemsGroup());
    QSet<QString> taken;
    for (CVListViewItem *item = m_tree->firstChild(); item; item = item->nextSibling()) {
        if (FolderItem *folder = SystemTreeItem::asFolder(item))
            saveFolderGroup(folder, *settings, groupName(folder, tr("Folder"), taken));
    }
    settings->endGroup();
    setUnsaved(false);
}

void ReportSystemManager::saveFolder(FolderItem *folder, QSettings &settings)
{
    QSet<QString> taken;
    saveFolderGroup(folder, settings, groupName(folder, tr("Folder"), taken));
}

void ReportSystemManager::saveFolderGroup(FolderItem *folder, QSettings &settings,
                                          const QString &group)
{
    settings.beginGroup(group);
    settings.setValue(SystemKeys::folderOpen, folder->isOpen());
    QSet<QString> taken;
    for (CVListViewItem *child = folder->firstChild(false); child; child = child->nextSibling()) {
        if (SystemTreeItem::asSystem(child))
            saveSystem(child, settings, groupName(child, tr("System"), taken));
        else if (FolderItem *subFolder = SystemTreeItem::asFolder(child))
            saveFolderGroup(subFolder, settings, groupName(subFolder, tr("Folder"), taken));
    }
    settings.endGroup();
}

void ReportSystemManager::saveSystem(CVListViewItem *item, QSettings &settings,
                                     const QString &group)
{
    const SystemItem *system = SystemTreeItem::asSystem(item);
    settings.beginGroup(group);
    settings.setValue(SystemKeys::address, system->address);
    settings.setValue(SystemKeys::username, system->username);
    settings.setValue(SystemKeys::password, SystemCredentials::storedPassword(system->password));
    settings.setValue(SystemKeys::autoConnect, system->autoconnect);
    settings.setValue(SystemKeys::lastSelected, item == m_tree->currentItem());
    settings.setValue(SystemKeys::defaultView, system->defaultview);
    settings.setValue(SystemKeys::useCompression, system->usecompression);
    settings.setValue(SystemKeys::syncedSystems, system->syncedsystems);
    settings.setValue(SystemKeys::differentPasswords, system->differentpasswords);
    settings.setValue(SystemKeys::useProxy, system->useproxy);
    settings.endGroup();
}

void ReportSystemManager::saveLayout()
{
    QSettings settings;
    settings.setValue(QStringLiteral("SystemManager/Geometry"), saveGeometry());
    settings.setValue(QStringLiteral("SystemManager/SplitterSizes"), m_splitter->saveState());
}

QString ReportSystemManager::chooseFile(bool save)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("SystemManager"));
    const QString start = settings.value(QLatin1String(fileDialogDirSettingsKey), QDir::homePath())
                                  .toString()
                          + QDir::separator();
    const QString filter = tr("%1 System Manager XML (*.smx);;*.*").arg(SystemKeys::productWord);
    const QString fileName =
            save ? QFileDialog::getSaveFileName(this, tr("Export Systems"), start, filter)
                 : QFileDialog::getOpenFileName(this, tr("Import Systems..."), start, filter);
    if (!fileName.isEmpty())
        settings.setValue(QLatin1String(fileDialogDirSettingsKey),
                          QFileInfo(fileName).absolutePath());
    settings.endGroup();
    return fileName;
}

void ReportSystemManager::onExportSystems()
{
    const QString fileName = chooseFile(true);
    if (!fileName.isEmpty())
        exportSystems(fileName);
}

void ReportSystemManager::onImportSystems()
{
    const QString fileName = chooseFile(false);
    if (!fileName.isEmpty())
        importSystems(fileName);
}

bool ReportSystemManager::exportSystems(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        systemsLogError(QStringLiteral("ReportSystemManager: Unable to write %1: %2")
                                .arg(fileName, file.errorString()));
        return false;
    }
    // The file carries the passwords in plain text.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QDomDocument document(QLatin1String(SystemsXml::exportDocType));
    QDomElement root = document.createElement(QStringLiteral("Systems"));
    document.appendChild(root);
    for (CVListViewItem *item = m_tree->firstChild(); item; item = item->nextSibling()) {
        if (const FolderItem *folder = SystemTreeItem::asFolder(item))
            root.appendChild(folder->toXmlElement(document, true));
    }
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    stream << document.toString(1);
    stream.flush();
    file.close();
    return file.error() == QFileDevice::NoError;
}

bool ReportSystemManager::importSystems(const QString &fileName)
{
    QFile file(fileName);
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() > SystemsXml::maxBytes
        || !SystemsXml::parse(file.readAll(), QLatin1String(SystemsXml::exportDocType),
                              &document)) {
        systemsLogError(QStringLiteral("ReportSystemManager: %1 is not a readable systems "
                                       "export file.")
                                .arg(fileName));
        return false;
    }
    file.close();
    bool added = false;
    for (QDomNode node = document.documentElement().firstChild(); !node.isNull();
         node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        if (element.tagName() != QLatin1String("folder"))
            continue;
        const auto taken = [this](const QString &candidate) {
            return SystemNames::childHasName(m_tree, nullptr, candidate);
        };
        const QString name = SystemNames::unique(SystemsXml::nameOf(element),
                                                 QStringLiteral("%1 (%2)"), 2, taken);
        addChildren(newTopLevelFolder(name), element);
        added = true;
    }
    // Unlike the stored tree, an import exists nowhere else until it is saved.
    if (added)
        setUnsaved(true);
    return true;
}

void ReportSystemManager::handleListViewDrop(QDropEvent *event, CVListViewItem *target)
{
    Q_UNUSED(target);
    dropFrom(event, event->source());
}

void ReportSystemManager::dropFrom(QDropEvent *event, const QObject *source)
{
    QDomDocument document;
    const QDomElement element = SystemsXml::droppedElement(event->mimeData(), &document);
    const bool fromThisTree = source == m_tree;
    if (element.isNull() || element.tagName() == QLatin1String("system")
        || (fromThisTree && element.attribute(QStringLiteral("private")).toULongLong() == 0)) {
        event->ignore();
        return;
    }
    if (fromThisTree)
        event->setDropAction(Qt::MoveAction);
    addChildren(newTopLevelFolder(freeTopLevelName(SystemsXml::nameOf(element))), element);
    event->accept();
    // A move marks the tree when the dragged item goes; a drop from elsewhere only adds.
    if (!fromThisTree)
        setUnsaved(true);
}

} // namespace CVReportView
