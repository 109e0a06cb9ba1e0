/*
 * Shows the files of one location as list items, each holding its URL in UserRole data, and turns
 * activation and context-menu choices into signals that carry that URL. showServerFiles and
 * showLocalTemplates each rebuild the whole list, and m_showAllFiles decides whether only .rdx and
 * .xml names appear. What activation does is read from the settings at construction and stored
 * there once the user answers the question it asks.
 */
#include "fileviewwidget.h"

#include "cachedicon.h"
#include "templatepaths.h"
#include "templateurl.h"
#include "views_p.h"

#include <QActionGroup>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace CVReportView {

namespace {

// Holds the activation choice as stored by onItemActivated.
const char defaultActionKey[] = "Reports/DefaultAction";

// The numbers are the values kept under the settings key.
enum DefaultAction { AskAction = 0, EditAction = 1, RunAction = 2 };

} // namespace

FileViewWidget::FileViewWidget(QWidget *parent)
    : QWidget(parent)
    , m_list(new QListWidget(this))
    , m_filter(QStringLiteral(".+\\.(rdx|xml)$"), Qt::CaseSensitive, QRegExp::RegExp)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, SIGNAL(customContextMenuRequested(QPoint)), this,
            SLOT(onCustomContextMenuRequested(QPoint)));
    connect(m_list, SIGNAL(activated(QModelIndex)), this, SLOT(onItemActivated(QModelIndex)));
    // Without a stored value this is 0, so the first activation asks.
    m_defaultAction = QSettings().value(QLatin1String(defaultActionKey), 0).toUInt();
}

void FileViewWidget::addFile(const QString &name, const QUrl &url)
{
    auto *item = new QListWidgetItem(cachedIcon(QStringLiteral("document_plain.png")), name);
    item->setData(Qt::UserRole, url);
    m_list->addItem(item);
}

void FileViewWidget::showServerFiles(const QUrl &directory, const QList<CVDBServerFile> &files,
                                     bool readOnly)
{
    m_list->clear();
    // Kept for the context menu, which disables Edit and Delete in read-only directories.
    m_readOnly = readOnly;
    for (const CVDBServerFile &file : files) {
        // A name that is a path would make the entry act on another directory's file.
        if (!CVDBServerFile::isPlainName(file.name))
            continue;
        // exactMatch needs the whole name to match: "a.rdx" passes, while ".rdx", "a.RDX" and
        // "a.rdx.bak" do not.
        if (!m_showAllFiles && !m_filter.exactMatch(file.name))
            continue;
        // Each entry's URL joins the directory's host and server directory with the file name.
        addFile(file.name, TemplateUrl::fromServerPath(
                                   directory.host(), TemplateUrl(directory).serverDirectory(),
                                   file.name));
    }
}

void FileViewWidget::showLocalTemplates()
{
    QDir config(userConfigDirectory());
    // Creates the folder on first use, so that the listing below reads an existing directory.
    if (!config.exists(QStringLiteral("templates")))
        config.mkdir(QStringLiteral("templates"));
    QDir templates(config.path() + QDir::separator() + QStringLiteral("templates"));
    if (!m_showAllFiles)
        templates.setNameFilters({ QStringLiteral("*.rdx"), QStringLiteral("*.xml") });
    m_list->clear();
    // Symbolic links are left out; only regular files are listed.
    const QStringList names = templates.entryList(QDir::Files | QDir::NoSymLinks);
    for (const QString &name : names) {
        QUrl url;
        url.setScheme(TemplateUrl::fileScheme());
        // A file-scheme URL holding the full local path.
        url.setPath(templates.path() + QDir::separator() + name);
        addFile(name, url);
    }
}

void FileViewWidget::clear()
{
    m_list->clear();
}

void FileViewWidget::onCustomContextMenuRequested(const QPoint &pos)
{
    QMenu menu;
    connect(menu.addAction(cachedIcon(QStringLiteral("refresh.png")), tr("Refresh")),
            SIGNAL(triggered()), this, SIGNAL(refresh()));
    menu.addSeparator();
    QListWidgetItem *current = m_list->currentItem();
    QAction *run = nullptr;
    QAction *edit = nullptr;
    QAction *remove = nullptr;
    QAction *properties = nullptr;
    // Without a current item the file entries stay null; since an empty choice returns before the
    // comparisons, a null entry never matches.
    if (current) {
        run = menu.addAction(cachedIcon(QStringLiteral("media_play.png")), tr("Run"));
        edit = menu.addAction(cachedIcon(QStringLiteral("pencil2.png")),
                              m_readOnly ? tr("View") : tr("Edit"));
        edit->setEnabled(!m_readOnly);
        remove = menu.addAction(cachedIcon(QStringLiteral("delete2.png")), tr("Delete"));
        remove->setEnabled(!m_readOnly);
        properties = menu.addAction(cachedIcon(QStringLiteral("about.png")), tr("Properties"));
    }
    menu.addSeparator();
    QMenu *show = menu.addMenu(tr("Show"));
    QAction *allFiles = show->addAction(tr("Show all files"));
    allFiles->setCheckable(true);
    allFiles->setChecked(m_showAllFiles);
    show->addSeparator();
    // An action group is exclusive by default, so list and icon modes are checked one at a time;
    // it is parented to the submenu and goes with it.
    auto *modes = new QActionGroup(show);
    QAction *listMode = show->addAction(tr("List"));
    QAction *iconMode = show->addAction(tr("Icons"));
    for (QAction *mode : { listMode, iconMode }) {
        mode->setCheckable(true);
        modes->addAction(mode);
    }
    (m_list->viewMode() == QListView::IconMode ? iconMode : listMode)->setChecked(true);

    // A listing that arrives while the menu is open replaces the items: the entries act on
    // the file that was current when the menu opened.
    const QUrl url = current ? current->data(Qt::UserRole).toUrl() : QUrl();
    // Blocks until the menu closes; chosen is null when the user dismisses it.
    QAction *chosen = menu.exec(m_list->viewport()->mapToGlobal(pos));
    if (!chosen)
        return;
    if (chosen == run) {
        emit runTemplate(url);
    } else if (chosen == edit) {
        emit editTemplate(url);
    } else if (chosen == remove) {
        emit removeTemplate(url);
    } else if (chosen == properties) {
        QMessageBox box(QMessageBox::Information, tr("Remote file properties"),
                        tr("Path: %1").arg(shownUrl(url)),
                        QMessageBox::Ok, this);
        box.exec();
    } else if (chosen == allFiles) {
        // A checkable action has already toggled when it is triggered, so this reads the new
        // state; the refresh then lists the files again with it.
        m_showAllFiles = allFiles->isChecked();
        emit refresh();
    } else if (chosen == listMode) {
        m_list->setViewMode(QListView::ListMode);
    } else if (chosen == iconMode) {
        m_list->setViewMode(QListView::IconMode);
    }
}

void FileViewWidget::onItemActivated(const QModelIndex &index)
{
    QListWidgetItem *item = m_list->item(index.row());
    // An index with no item gives an empty URL.
    const QUrl url = item ? item->data(Qt::UserRole).toUrl() : QUrl();
    switch (m_defaultAction) {
    case EditAction:
        emit editTemplate(url);
        break;
    case RunAction:
        emit runTemplate(url);
        break;
    case AskAction: {
        QMessageBox box;
        box.setWindowTitle(tr("Autorun templates?"));
        box.setText(tr("Do you want to run templates automatically or only edit them? Your "
                       "choice can be changed in the Preferences dialog."));
        QPushButton *runButton = box.addButton(tr("Run"), QMessageBox::AcceptRole);
        QPushButton *editButton = box.addButton(tr("Edit"), QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
        box.exec();
        // Run or Edit becomes the lasting choice and is written to the settings; Cancel or closing
        // the box leaves the mode at ask, so the next activation asks again.
        if (box.clickedButton() == runButton)
            m_defaultAction = RunAction;
        else if (box.clickedButton() == editButton)
            m_defaultAction = EditAction;
        else
            break;
        QSettings().setValue(QLatin1String(defaultActionKey), m_defaultAction);
        break;
    }
    // A stored value other than 0, 1 or 2 makes activation do nothing.
    default:
        break;
    }
}

} // namespace CVReportView
