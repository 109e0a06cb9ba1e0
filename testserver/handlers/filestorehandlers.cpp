#include "handlers/handlers.h"

#include "model/filestore.h"
#include "model/serverstate.h"
#include "protocol/commandtable.h"
#include "protocol/datareplywriter.h"
#include "protocol/dialect.h"
#include "protocol/request.h"
#include "server/connection.h"
#include "server/testserver.h"
#include "wire/messagecodes.h"
#include "wire/wirewriter.h"

namespace CVTestServer {

namespace {

// Downloads go out in chunks of this size, as the clients upload.
const int chunkBytes = 4096;

// Checks a store kind and a file name read from the request; answers the request itself and
// returns null when they are missing or name nothing that can exist.
const StoreKind *checkTarget(Request &request, quint32 kindId, const QByteArray *name)
{
    if (!request.args().ok()) {
        request.malformed();
        return nullptr;
    }
    const StoreKind *kind = request.dialect().storeKind(kindId);
    if (!kind) {
        request.error("No such directory " + QByteArray::number(kindId));
        return nullptr;
    }
    if (name && !FileStore::isValidName(*name)) {
        request.error("Invalid file name");
        return nullptr;
    }
    return kind;
}

// [u32 store kind][string name]
const StoreKind *readFileTarget(Request &request, QByteArray *name)
{
    const quint32 kindId = request.args().u32();
    *name = request.args().string();
    return checkTarget(request, kindId, name);
}

// Records [u32 id][string name][u32 number of files]
void listDirectories(Request &request)
{
    DataReplyWriter out(request);
    for (const StoreKind &kind : request.dialect().storeKinds()) {
        const int files = request.server().store().list(QLatin1String(kind.directory)).size();
        out.add(WireWriter().u32(kind.id).string(kind.directory).u32(quint32(files)).data());
    }
    out.finish();
    request.ok();
}

// [u32 store kind] -> records [string name][string directory][u32 size][u32 mtime]
void listFiles(Request &request)
{
    const StoreKind *kind = checkTarget(request, request.args().u32(), nullptr);
    if (!kind)
        return;
    DataReplyWriter out(request);
    const QVector<StoredFile> files =
            request.server().store().list(QLatin1String(kind->directory));
    for (const StoredFile &file : files) {
        out.add(WireWriter()
                        .string(file.name)
                        .string(kind->directory)
                        .u32(file.size)
                        .u32(file.mtime)
                        .data());
    }
    out.finish();
    request.endListing();
}

// -> data [u32 total size] chunks [u16 length][bytes] ..., more data replies of chunks, ok
void download(Request &request)
{
    QByteArray name;
    const StoreKind *kind = readFileTarget(request, &name);
    if (!kind)
        return;
    QByteArray content;
    if (!request.server().store().read(QLatin1String(kind->directory), name, &content)) {
        request.error("No such file");
        return;
    }
    DataReplyWriter out(request);
    out.lead(WireWriter().u32(quint32(content.size())).data());
    for (int offset = 0; offset < content.size(); offset += chunkBytes) {
        const QByteArray chunk = content.mid(offset, chunkBytes);
        out.add(WireWriter().u16(quint16(chunk.size())).bytes(chunk).data());
    }
    out.finish();
    request.ok();
}

void removeFile(Request &request)
{
    QByteArray name;
    const StoreKind *kind = readFileTarget(request, &name);
    if (!kind)
        return;
    if (!request.server().store().remove(QLatin1String(kind->directory), name)) {
        request.error("No such file");
        return;
    }
    request.session()->changedStore = true;
    request.ok();
}

// -> data [u32 file id], ok
void startUpload(Request &request)
{
    QByteArray name;
    const StoreKind *kind = readFileTarget(request, &name);
    if (!kind)
        return;
    const Upload *upload = request.state().startUpload(request.connection().number(),
                                                       request.sessionId(), kind->id, name);
    request.data(WireWriter().u32(upload->id).data());
    request.ok();
}

// The upload named by a file id, when it is this connection's and session's.
Upload *findUpload(Request &request, quint32 id)
{
    Upload *upload = request.state().upload(id, request.connection().number());
    if (!upload || upload->session != request.sessionId()) {
        request.error("No such upload " + QByteArray::number(id));
        return nullptr;
    }
    return upload;
}

// [u32 file id] then chunks [u16 length][bytes] to the end of the payload
void uploadData(Request &request)
{
    WireReader &args = request.args();
    const quint32 id = args.u32();
    if (!args.ok()) {
        request.malformed();
        return;
    }
    Upload *upload = findUpload(request, id);
    if (!upload)
        return;
    QByteArray received;
    while (args.ok() && !args.atEnd()) {
        const quint16 length = args.u16();
        received.append(args.bytes(length));
    }
    if (!args.ok()) {
        request.state().finishUpload(id);
        request.malformed();
        return;
    }
    if (quint64(upload->content.size()) + quint64(received.size()) > 0xFFFFFFFFu) {
        request.state().finishUpload(id);
        request.error("File too large");
        return;
    }
    upload->content.append(received);
    request.ok();
}

// [u32 store kind][u32 file id][string name]; an empty name means the one the upload began with.
void endUpload(Request &request)
{
    WireReader &args = request.args();
    const quint32 kindId = args.u32();
    const quint32 id = args.u32();
    const QByteArray name = args.string();
    if (!args.ok()) {
        request.malformed();
        return;
    }
    Upload *upload = findUpload(request, id);
    if (!upload)
        return;
    const Upload finished = *upload;
    request.state().finishUpload(id);
    if (kindId != finished.storeKind) {
        request.error("Upload directory mismatch");
        return;
    }
    if (!name.isEmpty() && name != finished.name) {
        request.error("Upload name mismatch");
        return;
    }
    const StoreKind *kind = request.dialect().storeKind(finished.storeKind);
    QString why;
    if (!request.server().store().write(QLatin1String(kind->directory), finished.name,
                                        finished.content, &why)) {
        request.error("Cannot store file: " + why.toUtf8());
        return;
    }
    request.session()->changedStore = true;
    request.ok();
}

} // namespace

void addFileStoreCommands(CommandTable &table)
{
    table.add(Code::FileTypes, listDirectories, NeedsFileTransaction);
    table.add(Code::FileList, listFiles, NeedsFileTransaction);
    table.add(Code::FileDownload, download, NeedsFileTransaction);
    table.add(Code::FileRemove, removeFile, NeedsFileTransaction);
    table.add(Code::FileUpload, startUpload, NeedsFileTransaction);
    table.add(Code::FileUploadData, uploadData, NeedsFileTransaction);
    table.add(Code::FileUploadEnd, endUpload, NeedsFileTransaction);
}

} // namespace CVTestServer
