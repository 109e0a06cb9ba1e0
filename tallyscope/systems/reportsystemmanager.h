#ifndef REPORTSYSTEMMANAGER_H
#define REPORTSYSTEMMANAGER_H

#include "systemstore.h"

#include <QDialog>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class CVHideBar;
class CVListView;
class CVListViewItem;
class QCheckBox;
class QDropEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QShortcut;
class QSplitter;

namespace CVReportView {

class FolderItem;

// The dialog in which the user keeps the tree of systems: folders holding folders and
// systems, each system with its address, credentials and connection choices. The tree lives
// in the group "Systems" of the scope SystemStore::settingsNames names and is rewritten whole
// on every save. After an accepted run, selectedSystem() is the system to connect.
class ReportSystemManager : public QDialog
{
    Q_OBJECT

public:
    explicit ReportSystemManager(QWidget *parent = nullptr);
    ~ReportSystemManager() override;

    // The current item when it is a system, else an empty record.
    SystemStore::System selectedSystem() const;
    bool isUnsaved() const { return m_unsaved; }

    // Reads the stored tree, replacing the shown one.
    void loadSystems();
    void loadGroups(CVListViewItem *parent, QSettings &settings, const QStringList &groups);
    void saveFolder(FolderItem *folder, QSettings &settings);
    void saveLayout();

    // The export file with every top-level folder (passwords in plain text, so the file is
    // made readable by its owner only). False when it cannot be written.
    bool exportSystems(const QString &fileName);
    // Adds the folders of an export file at the top level. False, with nothing added, for a
    // file that cannot be read or is no systems export.
    bool importSystems(const QString &fileName);

    // handleListViewDrop as it would be from that drag source.
    void dropFrom(QDropEvent *event, const QObject *source);

    // The program's quick-connect dialog, which the main window provides; without one the
    // Quick Connect button does nothing.
    static void setQuickConnectDialogFactory(std::function<QDialog *(QWidget *parent)> factory);

public slots:
    void accept() override;
    void reject() override;
    void setUnsaved(bool unsaved);
    void setUnsaved();
    void saveSystems();
    void onNewFolder();
    void onNewSystem();
    void onNewSubFolder();
    void onSelectionChanged(CVListViewItem *current, CVListViewItem *previous);
    void onContextMenuRequested(CVListViewItem *item, const QPoint &pos);
    void onPropertyEdited();
    void onItemRenamed();
    void onRenameCanceled();
    void onRename();
    void onDelete();
    void onExportSystems();
    void onImportSystems();
    void quickConnect();
    void updateConnectButton();
    void handleListViewDrop(QDropEvent *event, CVListViewItem *target);
    void ensureSelectedSystemVisible();

private slots:
    // Escape ends an open rename before it closes the dialog.
    void onEscape();

private:
    void buildWidgets();
    void showSystemFields(bool visible);
    bool topLevelFolderHas(const QString &name) const;
    // A fresh name "base", "base (2)", ... among the top-level folders.
    QString freeTopLevelName(const QString &base) const;
    // The group name of an item when saving: its name, a name for an unnamed item, never
    // one a sibling group already took (siblings of equal names would share one group).
    QString groupName(CVListViewItem *item, const QString &unnamedBase,
                      QSet<QString> &taken) const;
    void saveFolderGroup(FolderItem *folder, QSettings &settings, const QString &group);
    void saveSystem(CVListViewItem *item, QSettings &settings, const QString &group);
    // Asks for a file in the directory of the last one; empty when the user cancels.
    QString chooseFile(bool save);
    FolderItem *newTopLevelFolder(const QString &name);

    CVListView *m_tree = nullptr;
    QLineEdit *m_address = nullptr;
    QLineEdit *m_username = nullptr;
    QLineEdit *m_password = nullptr;
    QCheckBox *m_autoConnect = nullptr;
    QPushButton *m_newSystemButton = nullptr;
    QPushButton *m_connectButton = nullptr;
    QPushButton *m_saveButton = nullptr;
    QShortcut *m_escape = nullptr;
    bool m_unsaved = false;
    QSplitter *m_splitter = nullptr;
    QLineEdit *m_name = nullptr;
    QList<QLabel *> m_labels;
    QFrame *m_separator = nullptr;
    CVHideBar *m_advanced = nullptr;
    QCheckBox *m_useProxy = nullptr;
};

} // namespace CVReportView

#endif
