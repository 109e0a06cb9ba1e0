#include "fileservdialog.h"

#include "cachedicon.h"
#include "cvdbserver.h"
#include "fileservfilenamevalidator.h"
#include "fileservopendialog.h"
#include "fileservsavedialog.h"
#include "filemodel.h"

#include <QAction>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace CVReportView {

namespace {

const QLatin1String productWord("Corvane");

// The wildcard that "(*)" and "(*.*)" stand for: it matches, but it names no extension.
const QLatin1String anyExtension(".*");

bool isBefore131(int major, int minor)
{
    return major < 13 || (major == 13 && minor < 1);
}

} // namespace

FileServDialog::FileServDialog(const QHash<QString, CVDBServer *> &servers, QWidget *parent)
    : QDialog(parent), servers(servers)
{
    setupUi(this);
    // prepare() shows the dialog before exec() runs it; modal from the start, it blocks the
    // main window as exec() would.
    setModal(true);
    fileModel = new FileModel(this);
    m_filelistview->setAlternatingRowColors(true);
    m_filelistview->setModel(fileModel);

    validator = new FileServFileNameValidator(this);
    m_filename->setValidator(validator);

    for (auto it = servers.constBegin(); it != servers.constEnd(); ++it) {
        CVDBServer *server = it.value();
        if (!server)
            continue;
        connect(server, SIGNAL(destroyed(QObject*)), this, SLOT(onServerDestroyed(QObject*)));
        connect(server, SIGNAL(fileListReceived(QUrl,QList<CVDBServerFile>)), this,
                SLOT(onFileListReceived(QUrl,QList<CVDBServerFile>)));
        if (server->status() == CVDBServer::Connected)
            m_serverselector->addItem(cachedIcon(QStringLiteral("server_earth.png")), it.key());
    }

    connect(m_filter, SIGNAL(currentIndexChanged(int)), this, SLOT(onFilterChanged(int)));
    connect(m_serverselector, SIGNAL(currentIndexChanged(QString)), this,
            SLOT(onServerIndexChanged(QString)));
    connect(m_dirselector, SIGNAL(currentIndexChanged(int)), this,
            SLOT(onDirectoryIndexChanged(int)));
    connect(m_filelistview, SIGNAL(clicked(QModelIndex)), this,
            SLOT(onFileListClicked(QModelIndex)));
    connect(m_buttonbox, SIGNAL(rejected()), this, SLOT(reject()));

    QAction *refresh = new QAction(cachedIcon(QStringLiteral("refresh.png")), tr("Refresh"), this);
    refresh->setShortcut(QKeySequence::Refresh);
    connect(refresh, SIGNAL(triggered()), this, SLOT(onRefresh()));
    addAction(refresh);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

FileServDialog::~FileServDialog() = default;

void FileServDialog::setButtons(QDialogButtonBox::StandardButton confirm, const char *confirmSlot)
{
    m_buttonbox->clear();
    m_buttonbox->addButton(confirm)->setEnabled(false);
    m_buttonbox->addButton(QDialogButtonBox::Cancel);
    connect(m_buttonbox, SIGNAL(accepted()), this, confirmSlot);
    connect(m_filelistview, SIGNAL(doubleClicked(QModelIndex)), this, confirmSlot);
    connect(m_filename, SIGNAL(textChanged(QString)), this, SLOT(onFilenameChanged(QString)));
}

bool FileServDialog::isAcceptableName(const QString &name) const
{
    QString text = name;
    int position = 0;
    return validator->validate(text, position) == QValidator::Acceptable;
}

void FileServDialog::setDirectories(const QStringList &names)
{
    directories = names;
}

void FileServDialog::setFilters(const QStringList &filterTexts)
{
    filters = filterTexts;
    selectedFilter = nullptr;
    if (!filters.isEmpty())
        fileModel->setFilter(QRegExp());
}

void FileServDialog::setSelectedFilter(QString *filter)
{
    selectedFilter = filter;
}

void FileServDialog::populateFilters()
{
    if (filters.isEmpty())
        return;
    m_filter->addItems(filters);
    if (selectedFilter) {
        const int index = filters.indexOf(*selectedFilter);
        if (index >= 0)
            m_filter->setCurrentIndex(index);
    }
    m_filter->setEnabled(true);
}

void FileServDialog::prepare()
{
    onServerIndexChanged(m_serverselector->currentText());
    populateFilters();
    show();
}

TemplateUrl FileServDialog::selectedUrl() const
{
    TemplateUrl url;
    url.setScheme(TemplateUrl::fservScheme());
    const QString system = m_serverselector->currentText();
    url.setHost(system);
    const CVDBServer *server = servers.value(system);
    const int major = server ? server->serverMajorVersion() : 0;
    const int minor = server ? server->serverMinorVersion() : 0;
    const uint id = m_dirselector->currentData().toUInt();
    // A path of a URL with a host starts with "/"; TemplateUrl takes it apart either way.
    url.setPath(QLatin1Char('/') + TemplateUrl::serverDirectoryName(int(id), major, minor)
                + QLatin1Char('/') + m_filename->text());
    return url;
}

QUrl FileServDialog::runDialog(FileServDialog *dialog, const QString &caption,
                               const QStringList &directories, const QStringList &filters,
                               QString *selectedFilter)
{
    QScopedPointer<FileServDialog> owner(dialog);
    dialog->setWindowTitle(caption);
    dialog->setDirectories(directories);
    dialog->setFilters(filters);
    dialog->setSelectedFilter(selectedFilter);
    dialog->prepare();
    if (dialog->exec() != QDialog::Accepted)
        return QUrl();
    return dialog->selectedUrl();
}

QUrl FileServDialog::getSaveUrl(const QHash<QString, CVDBServer *> &servers, QWidget *parent,
                                const QString &caption, const QStringList &directories,
                                const QStringList &filters, QString *selectedFilter)
{
    return runDialog(new FileServSaveDialog(servers, parent), caption, directories, filters,
                     selectedFilter);
}

QUrl FileServDialog::getOpenUrl(const QHash<QString, CVDBServer *> &servers, QWidget *parent,
                                const QString &caption, const QStringList &directories,
                                const QStringList &filters, QString *selectedFilter)
{
    return runDialog(new FileServOpenDialog(servers, parent), caption, directories, filters,
                     selectedFilter);
}

QStringList FileServDialog::filterExtensions(const QStringList &filterTexts)
{
    QStringList extensions;
    // Backtracking from the greedy start finds the last pair of parentheses.
    static const QRegularExpression patterns(QStringLiteral("^.*\\((.+)\\)$"));
    for (const QString &filter : filterTexts) {
        const QRegularExpressionMatch match = patterns.match(filter);
        if (!match.hasMatch())
            continue;
        const QStringList parts = match.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &part : parts) {
            const int dot = part.indexOf(QLatin1Char('.'));
            const QString extension = dot < 0 ? part : part.mid(dot + 1);
            extensions << (extension == QLatin1String("*") ? QString(anyExtension) : extension);
        }
    }
    return extensions;
}

QRegExp FileServDialog::extensionRegExp(const QStringList &filterTexts)
{
    const QRegExp expression(QStringLiteral("\\.(")
                                     + filterExtensions(filterTexts).join(QLatin1Char('|'))
                                     + QStringLiteral(")$"),
                             Qt::CaseSensitive, QRegExp::RegExp);
    if (!expression.isValid())
        qWarning("Warning: FileServDialog: File extension matching regexp is invalid.");
    return expression;
}

bool FileServDialog::confirmOverwrite(const QString &fileName)
{
    return QMessageBox::question(
                   this, tr("%1 - Confirm Overwrite").arg(productWord),
                   tr("Are you sure you want to overwrite the existing file \"%1\".").arg(fileName),
                   QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
           == QMessageBox::Ok;
}

void FileServDialog::requestListing(const QString &system, const QString &directory)
{
    CVDBServer *server = servers.value(system);
    if (!server) {
        qWarning("Requested file listing from non-existant server: \"%s\"", qPrintable(system));
        return;
    }
    QString listed = directory;
    if (isBefore131(server->serverMajorVersion(), server->serverMinorVersion())
        && (listed == TemplateUrl::stockDirectory() || listed == TemplateUrl::customDirectory()))
        listed = TemplateUrl::bookmarksDirectory();
    // No directory offered (the system has not named its directories yet): a listing would
    // ask for a directory that does not exist.
    if (server->status() != CVDBServer::Connected || listed.isEmpty())
        return;
    pendingServer = system;
    pendingDirectory = listed;
    server->listFiles(listed);
}

void FileServDialog::onFileListClicked(const QModelIndex &index)
{
    if (!index.isValid()) {
        qWarning("Warning: FileServDialog::onFileListClicked: Invalid index.");
        return;
    }
    QModelIndex nameIndex = index;
    if (index.column() != 0) {
        nameIndex = index.sibling(index.row(), 0);
        if (!nameIndex.isValid()) {
            qWarning("Warning: FileServDialog::onFileListClicked: Invalid secondary index.");
            return;
        }
    }
    m_filename->setText(nameIndex.data(Qt::DisplayRole).toString().trimmed());
}

void FileServDialog::onFilterChanged(int index)
{
    if (index < 0 || index >= filters.size())
        return;
    fileModel->setFilter(extensionRegExp(QStringList(filters.at(index))));
}

void FileServDialog::onSave()
{
    QString name = m_filename->text().trimmed();
    if (name.isEmpty()) {
        qWarning("Empty string returned in fileserv save dialog.");
        reject();
        return;
    }
    if (extensionRegExp(filters).indexIn(name) < 0) {
        // A wildcard pattern is no extension to give a name: "report" stays "report".
        QStringList extensions = filterExtensions(filters);
        extensions.removeAll(anyExtension);
        if (!extensions.isEmpty()) {
            if (!name.endsWith(QLatin1Char('.')))
                name += QLatin1Char('.');
            name += extensions.first();
        }
    }
    m_filename->setText(name);
    for (int row = 0; row < fileModel->rowCount(); ++row) {
        const QString listed = fileModel->index(row, 0).data(Qt::DisplayRole).toString();
        if (listed.startsWith(name, Qt::CaseInsensitive)) {
            if (!confirmOverwrite(name)) {
                reject();
                return;
            }
            break;
        }
    }
    accept();
}

void FileServDialog::onServerIndexChanged(const QString &system)
{
    if (system.isEmpty())
        return;
    QList<CVDBServer::Directory> offered;
    int major = 0;
    int minor = 0;
    if (const CVDBServer *server = servers.value(system)) {
        offered = server->directories();
        major = server->serverMajorVersion();
        minor = server->serverMinorVersion();
    }
    {
        const QSignalBlocker blocker(m_dirselector);
        m_dirselector->clear();
        for (const CVDBServer::Directory &directory : qAsConst(offered)) {
            if (directories.contains(TemplateUrl::serverDirectoryName(int(directory.id), major,
                                                                      minor)))
                m_dirselector->addItem(cachedIcon(QStringLiteral("folder.png")), directory.name,
                                       directory.id);
        }
    }
    requestListing(system, m_dirselector->currentText());
}

void FileServDialog::onDirectoryIndexChanged(int)
{
    requestListing(m_serverselector->currentText(), m_dirselector->currentText());
}

void FileServDialog::onRefresh()
{
    requestListing(m_serverselector->currentText(), m_dirselector->currentText());
}

void FileServDialog::handleFileList(cvdb_api_msg_cid_t, QUrl &, QList<CVDBServerFile> &files)
{
    fileModel->clear();
    QList<FileModelItem> items;
    for (const CVDBServerFile &file : qAsConst(files)) {
        FileModelItem item;
        item.name = file.name;
        item.size = file.size;
        item.dateTime = file.modified;
        items << item;
    }
    fileModel->setItems(items);
    fileModel->applyFilter();
}

void FileServDialog::onFileListReceived(const QUrl &directoryUrl,
                                        const QList<CVDBServerFile> &files)
{
    const CVDBServer *server = qobject_cast<CVDBServer *>(sender());
    if (!server || pendingServer.isEmpty() || server != servers.value(pendingServer)
        || TemplateUrl(directoryUrl).serverDirectory() != pendingDirectory)
        return;
    QUrl url = directoryUrl;
    QList<CVDBServerFile> listing = files;
    handleFileList(0, url, listing);
}

void FileServDialog::onServerDestroyed(QObject *server)
{
    for (auto it = servers.begin(); it != servers.end();) {
        if (it.value() == server)
            it = servers.erase(it);
        else
            ++it;
    }
}

} // namespace CVReportView
