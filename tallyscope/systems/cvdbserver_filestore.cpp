// The file store of a CVDBServer: listings, downloads, uploads and removals.
#include "cvdbserver.h"
#include "cvdbserver_p.h"

#include "cvdbclient.h"
#include "cvdbsession.h"
#include "log.h"
#include "systemslog_p.h"
#include "templateurl.h"

#include "cv_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <errno.h>
#include <string.h>

namespace CVReportView {

namespace {

bool isOk(cvdb_api_msg_t *msg)
{
    return cvdb_api_msg_type(msg) == CVDB_API_MSG_TYPE_OK;
}

bool isData(cvdb_api_msg_t *msg)
{
    return cvdb_api_msg_type(msg) == CVDB_API_MSG_TYPE_DATA;
}

CVMessage contextWith(quint32 value)
{
    CVMessage context(0);
    context.appendUInt32(value);
    return context;
}

quint32 contextValue(CVMessage context)
{
    quint32 value = 0;
    context.readUInt32(&value);
    return value;
}

// Calls take for each record of a reply's list, then frees the list.
template <typename Record, typename Take>
void takeRecords(cv_list_t *records, Take take)
{
    for (cv_list_t *node = records; node; node = node->next)
        take(*static_cast<const Record *>(node->data));
    cv_list_free_full(records);
}

// The UTF-8 name, cut at a character boundary to what the server takes.
QByteArray remoteName(const QString &fileName)
{
    QString name = fileName;
    QByteArray bytes = name.toUtf8();
    while (bytes.size() > CVDB_API_FILESERV_NAME_MAX) {
        name.chop(name.size() > 1 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
        bytes = name.toUtf8();
    }
    return bytes;
}

const char downloadHandler[] = "1handleDownload(cvdb_api_msg_t*,CVMessage&)";
const char uploadHandler[] = "1handleUpload(cvdb_api_msg_t*,CVMessage&)";

} // namespace

bool CVDBServer::serverHasDirectory(const QString &directory, int major, int minor)
{
    const bool before131 = major < 13 || (major == 13 && minor < 1);
    return !before131
           || (directory != TemplateUrl::stockDirectory()
               && directory != TemplateUrl::customDirectory());
}

QList<CVDBServerFile> CVDBServer::fileListing(uint directoryId) const
{
    return m_listings.value(directoryId);
}

cvdb_api_msg_cid_t CVDBServer::refuse(const QString &text)
{
    emit error(address(), 0, text);
    return 0;
}

QUrl CVDBServer::fileUrl(uint directoryId, const QString &fileName) const
{
    return TemplateUrl::fromServerPath(
            address(),
            TemplateUrl::serverDirectoryName(int(directoryId), m_serverMajor, m_serverMinor),
            fileName);
}

cvdb_api_msg_cid_t CVDBServer::listDirectories()
{
    const cvdb_api_msg_cid_t cid = cvdb_api_fileserv_types(m_client->handle(),
                                                           m_session->sessionId());
    if (cid == 0)
        return 0;
    m_pendingDirectories.insert(cid, QList<Directory>());
    m_session->registerCommand(cid, this, SLOT(handleDirectories(cvdb_api_msg_t*,CVMessage&)),
                               CVMessage(0), tr("Retrieving directories"));
    systemsLogDebug(QStringLiteral("Listing server directories, cid: %1").arg(cid));
    return cid;
}

void CVDBServer::handleDirectories(cvdb_api_msg_t *msg, CVMessage &context)
{
    Q_UNUSED(context);
    const cvdb_api_msg_cid_t cid = cvdb_api_msg_cid(msg);
    if (isData(msg)) {
        QList<Directory> &gathered = m_pendingDirectories[cid];
        takeRecords<cvdb_api_fileserv_type_t>(
                cvdb_api_fileserv_types_handle(msg),
                [&gathered](const cvdb_api_fileserv_type_t &record) {
                    Directory directory;
                    directory.name = QString::fromUtf8(record.name);
                    directory.id = record.id;
                    directory.extra = record.info;
                    gathered.append(directory);
                });
    } else if (isOk(msg)) {
        m_directories = m_pendingDirectories.take(cid);
        m_listings.clear();
        QStringList entries;
        for (const Directory &directory : qAsConst(m_directories))
            entries << QStringLiteral("Name: %1, Id: %2")
                           .arg(directory.name, QString::number(directory.id));
        systemsLogDebug(QStringLiteral("CVDBServer: Directory listing (cid: %1): (%2)")
                                .arg(QString::number(cid), entries.join(QStringLiteral(", "))));
    }
}

cvdb_api_msg_cid_t CVDBServer::listFiles(const QString &directory)
{
    systemsLogDebug(QStringLiteral("CVDBServer::listFiles: Directory: %1").arg(directory));
    if (!isReady())
        return refuse(tr("File listing aborted: Not ready for command."));
    if (!serverHasDirectory(directory, m_serverMajor, m_serverMinor))
        return refuse(tr("Server version %1.%2 does not support directory %3")
                              .arg(QString::number(m_serverMajor),
                                   QString::number(m_serverMinor), directory));
    const uint id = uint(TemplateUrl::serverDirectoryId(directory, m_serverMajor, m_serverMinor));
    const cvdb_api_msg_cid_t cid = cvdb_api_fileserv_list(m_client->handle(),
                                                          m_session->sessionId(), id);
    if (cid == 0)
        return refuse(tr("File listing aborted: Not ready for command."));
    m_pendingListings.insert(cid, QList<CVDBServerFile>());
    m_session->registerCommand(cid, this, SLOT(handleList(cvdb_api_msg_t*,CVMessage&)),
                               contextWith(id), tr("Retrieving file listing."));
    return cid;
}

void CVDBServer::handleList(cvdb_api_msg_t *msg, CVMessage &context)
{
    const cvdb_api_msg_cid_t cid = cvdb_api_msg_cid(msg);
    const uint id = contextValue(context);
    if (isData(msg)) {
        QList<CVDBServerFile> &gathered = m_pendingListings[cid];
        takeRecords<cvdb_api_fileserv_file_t>(
                cvdb_api_fileserv_list_handle(msg),
                [&gathered, id](const cvdb_api_fileserv_file_t &record) {
                    CVDBServerFile file;
                    file.name = QString::fromUtf8(record.name);
                    // Callers may name local files after entries: a path stays out.
                    if (!CVDBServerFile::isPlainName(file.name)) {
                        systemsLogError(QStringLiteral("CVDBServer: Leaving %1 out of the listing "
                                                       "of directory %2: not a plain file name.")
                                                .arg(file.name, QString::number(id)));
                        return;
                    }
                    file.size = record.size;
                    file.modified = QDateTime::fromSecsSinceEpoch(qint64(record.mtime));
                    gathered.append(file);
                });
    } else if (isOk(msg)) {
        const QList<CVDBServerFile> files = m_pendingListings.take(cid);
        m_listings.insert(id, files);
        emit fileListReceived(
                TemplateUrl::fromServerPath(
                        address(),
                        TemplateUrl::serverDirectoryName(int(id), m_serverMajor, m_serverMinor),
                        QString()),
                files);
    }
}

cvdb_api_msg_cid_t CVDBServer::download(const QUrl &url, QByteArray *buffer, QObject *receiver,
                                        const QString &slot)
{
    QString directory;
    QString fileName;
    if (!TemplateUrl(url).splitServerUrl(nullptr, &directory, &fileName))
        return refuse(tr("Download aborted, invalid url: %1")
                              .arg(url.toString(QUrl::RemovePassword)));
    return downloadFile(fileName,
                        TemplateUrl::serverDirectoryId(directory, m_serverMajor, m_serverMinor),
                        buffer, receiver, slot);
}

cvdb_api_msg_cid_t CVDBServer::downloadFile(const QString &fileName, int directoryId,
                                            QByteArray *buffer, QObject *receiver,
                                            const QString &slot)
{
    if (!buffer)
        return refuse(tr("Download aborted, invalid destination buffer."));
    if (!isReady())
        return refuse(tr("Download aborted: Not ready for command."));
    std::unique_ptr<Download> download(new Download);
    if (!download->state.file)
        return refuse(tr("Download aborted: Unable to hold the file: %1")
                              .arg(QString::fromLocal8Bit(strerror(errno))));
    buffer->clear();
    const cvdb_api_msg_cid_t cid = cvdb_api_fileserv_download(
            m_client->handle(), m_session->sessionId(), u32(directoryId),
            fileName.toUtf8().constData());
    if (cid == 0)
        return refuse(tr("Download aborted: Not ready for command."));
    download->fileName = fileName;
    download->directoryId = uint(directoryId);
    download->buffer = buffer;
    m_downloads[cid] = std::move(download);
    registerCallback(cid, receiver, slot);
    m_session->registerCommand(cid, this, QLatin1String(downloadHandler), CVMessage(0),
                               tr("Downloading file."));
    return cid;
}

void CVDBServer::handleDownload(cvdb_api_msg_t *msg, CVMessage &context)
{
    Q_UNUSED(context);
    const cvdb_api_msg_cid_t cid = cvdb_api_msg_cid(msg);
    const auto found = m_downloads.find(cid);
    if (found == m_downloads.end())
        return;
    Download &download = *found->second;
    if (isData(msg)) {
        if (cvdb_api_fileserv_download_data(msg, &download.state))
            emit progress(address(), cid, 0, int(download.state.received),
                          int(download.state.total));
        return;
    }
    if (!isOk(msg))
        return;
    // A download whose size was never announced has not happened either.
    const bool complete = download.state.size_known
                          && cvdb_api_fileserv_download_end(msg, &download.state);
    QByteArray *buffer = download.buffer;
    if (complete)
        *buffer = QByteArray(download.memory, int(download.memorySize));
    const QUrl url = fileUrl(download.directoryId, download.fileName);
    m_downloads.erase(found);
    if (!complete) {
        unregisterCallback(cid);
        emit error(address(), cid,
                   tr("Download of %1 failed: the file arrived incomplete or could not be kept.")
                           .arg(url.toString()));
        return;
    }
    if (m_callbacks.contains(cid))
        deliverCallback(cid, SIGNAL(callDownloadHandler(cvdb_api_msg_cid_t,QUrl&,QByteArray*)),
                        url, buffer);
}

cvdb_api_msg_cid_t CVDBServer::uploadData(const QByteArray &data, const QString &fileName,
                                          const QString &directory, const QString &message,
                                          QObject *receiver, const QString &slot)
{
    QTemporaryFile *temporaryFile =
            new QTemporaryFile(QDir::tempPath() + QDir::separator() + "CVR-upload-XXXXXX", this);
    if (!temporaryFile->open()) {
        const QString name = temporaryFile->fileTemplate();
        delete temporaryFile;
        return refuse(tr("Unable to open temporary file for upload: %1").arg(name));
    }
    systemsLogDebug(QStringLiteral("Created temporary file for CVDB upload: %1")
                            .arg(temporaryFile->fileName()));
    if (temporaryFile->write(data) != data.size() || !temporaryFile->flush()) {
        const QString reason = temporaryFile->errorString();
        delete temporaryFile;
        return refuse(tr("Unable to write data to temporary file for upload: %1").arg(reason));
    }
    return startUpload(QFileInfo(temporaryFile->fileName()).canonicalFilePath(), temporaryFile,
                       fileName, directory, message, receiver, slot);
}

cvdb_api_msg_cid_t CVDBServer::uploadFile(const QString &localFile, const QString &fileName,
                                          const QString &directory, const QString &message,
                                          QObject *receiver, const QString &slot)
{
    return startUpload(localFile, nullptr, fileName, directory, message, receiver, slot);
}

cvdb_api_msg_cid_t CVDBServer::uploadFileToUrl(const QString &localFile, const QUrl &destination,
                                               const QString &message, QObject *receiver,
                                               const QString &slot)
{
    QString directory;
    QString fileName;
    if (!TemplateUrl(destination).splitServerUrl(nullptr, &directory, &fileName))
        return refuse(tr("Upload aborted: Unable to parse destination URL (%1).")
                              .arg(destination.toString(QUrl::RemovePassword)));
    return uploadFile(localFile, fileName, directory, message, receiver, slot);
}

cvdb_api_msg_cid_t CVDBServer::startUpload(const QString &localFile,
                                           QTemporaryFile *temporaryFile,
                                           const QString &fileName, const QString &directory,
                                           const QString &message, QObject *receiver,
                                           const QString &slot)
{
    std::unique_ptr<Upload> upload(new Upload);
    upload->temporaryFile = temporaryFile;
    if (!isReady())
        return refuse(tr("Upload aborted: Not ready for command."));
    upload->record.file = fopen(QFile::encodeName(localFile).constData(), "rb");
    if (!upload->record.file)
        return refuse(tr("Upload aborted: Unable to open local file (%1): %2")
                              .arg(localFile, QString::fromLocal8Bit(strerror(errno))));
    const QByteArray name = remoteName(fileName);
    memcpy(upload->record.remote_name, name.constData(), size_t(name.size()));
    upload->record.store_kind =
            u32(TemplateUrl::serverDirectoryId(directory, m_serverMajor, m_serverMinor));
    upload->fileName = QString::fromUtf8(name);
    upload->message = message;

    const cvdb_api_msg_cid_t cid = cvdb_api_fileserv_upload(m_client->handle(),
                                                            m_session->sessionId(),
                                                            &upload->record);
    if (cid == 0)
        return refuse(tr("Upload aborted: Not ready for command."));
    systemsLogDebug(QStringLiteral("cid: %1 cvdb_api_fileserv_upload: local: %2, remote %3, "
                                   "dir: %4")
                            .arg(QString::number(cid), localFile, fileName, directory));
    registerCallback(cid, receiver, slot);
    m_uploads[cid] = std::move(upload);
    m_uploadSteps.insert(cid, cid);
    m_session->registerCommand(cid, this, QLatin1String(uploadHandler), contextWith(cid),
                               tr("Uploading file."));
    return cid;
}

void CVDBServer::handleUpload(cvdb_api_msg_t *msg, CVMessage &context)
{
    if (!isOk(msg) && !isData(msg))
        return;
    const cvdb_api_msg_cid_t startCid = contextValue(context);
    const auto found = m_uploads.find(startCid);
    if (found == m_uploads.end())
        return;
    Upload &upload = *found->second;
    const cvdb_api_msg_cid_t next = cvdb_api_fileserv_upload_handle(
            m_client->handle(), m_session->sessionId(), msg, &upload.record);
    if (next == 0) {
        finishUpload(startCid);
        return;
    }
    m_client->flush();
    // Only the ok reply of the step waited for moves the upload on; a message sent in answer
    // to a data reply travels ahead of it unregistered.
    if (isOk(msg)) {
        m_uploadSteps.remove(cvdb_api_msg_cid(msg));
        m_uploadSteps.insert(next, startCid);
        m_session->registerCommand(next, this, QLatin1String(uploadHandler), context,
                                   tr("Uploading file"));
    }
}

std::unique_ptr<CVDBServer::Upload> CVDBServer::takeUpload(cvdb_api_msg_cid_t startCid)
{
    for (auto step = m_uploadSteps.begin(); step != m_uploadSteps.end();) {
        if (step.value() == startCid)
            step = m_uploadSteps.erase(step);
        else
            ++step;
    }
    std::unique_ptr<Upload> upload;
    const auto found = m_uploads.find(startCid);
    if (found != m_uploads.end()) {
        upload = std::move(found->second);
        m_uploads.erase(found);
    }
    return upload;
}

void CVDBServer::finishUpload(cvdb_api_msg_cid_t startCid)
{
    std::unique_ptr<Upload> upload = takeUpload(startCid);
    if (!upload)
        return;
    const QUrl url = fileUrl(upload->record.store_kind, upload->fileName);
    const bool failed = upload->record.failed;
    const QString message = upload->message;
    upload.reset();
    if (failed) {
        const QString text = tr("Failed to upload to: %1").arg(url.toString());
        emit error(address(), 0, text);
        unregisterCallback(startCid);
        emit uploadFailed(address(), startCid, text);
        return;
    }
    QPointer<CVDBServer> self(this);
    deliverCallback(startCid, SIGNAL(callUploadHandler(cvdb_api_msg_cid_t,QUrl&)), url, nullptr);
    if (!self)
        return;
    m_session->commitTransaction(message);
    m_session->beginTransaction();
}

void CVDBServer::removeFile(const QUrl &url, const QString &message)
{
    QString directory;
    QString fileName;
    if (!TemplateUrl(url).splitServerUrl(nullptr, &directory, &fileName)) {
        emit error(address(), 0, tr("Unable to parse URL for file removal: %1")
                                         .arg(url.toString(QUrl::RemovePassword)));
        return;
    }
    systemsLogDebug(QStringLiteral("cvdb_api_fileserv_remove: dir: %1 filename: %2")
                            .arg(directory, fileName));
    const cvdb_api_msg_cid_t cid = cvdb_api_fileserv_remove(
            m_client->handle(), m_session->sessionId(),
            u32(TemplateUrl::serverDirectoryId(directory, m_serverMajor, m_serverMinor)),
            fileName.toUtf8().constData());
    // Registered without a handler so that a refusal comes back as error().
    if (cid != 0)
        m_session->registerCommand(cid, this, QString(), CVMessage(0), tr("Removing file."));
    m_session->commitTransaction(message);
    m_session->beginTransaction();
}

void CVDBServer::dropTransfer(cvdb_api_msg_cid_t cid, const QString &text)
{
    m_pendingDirectories.remove(cid);
    m_pendingListings.remove(cid);
    m_downloads.erase(cid);
    const auto step = m_uploadSteps.find(cid);
    if (step == m_uploadSteps.end())
        return;
    const cvdb_api_msg_cid_t startCid = step.value();
    if (startCid != cid)
        unregisterCallback(startCid);
    if (takeUpload(startCid))
        emit uploadFailed(address(), startCid, text);
}

void CVDBServer::dropAllTransfers()
{
    m_pendingDirectories.clear();
    m_pendingListings.clear();
    m_downloads.clear();
    QList<cvdb_api_msg_cid_t> uploads;
    for (const auto &upload : m_uploads)
        uploads << upload.first;
    m_uploads.clear();
    m_uploadSteps.clear();
    for (cvdb_api_msg_cid_t startCid : qAsConst(uploads))
        emit uploadFailed(address(), startCid,
                          tr("The connection ended before the upload was complete."));
}

} // namespace CVReportView
