#include "sqlitejournalbuffer.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

// SQLite writes each page of a rollback journal as three small writes (page number, page,
// checksum) at offsets that straddle the file's pages, so a commit of a few thousand pages
// costs some ten thousand write calls. This VFS gathers consecutive journal writes into one
// buffer and writes it out before anything else touches the journal and before the database
// file itself is written, so the journal on disk is as complete as SQLite's own would be
// whenever a database page changes, and a crash leaves the same state as without the buffer.

namespace CV {
namespace {

// The unix layer takes at most 128 KiB per write call.
const int bufferCapacity = 64 * 1024;
const char journalSuffix[] = "-journal";

struct BufferedFile;

// The open database files and buffered journals; a write to a database file first writes out
// the buffer of the journal beside it, so a journal is only buffered while its database is
// open here. One lock guards the lists and every buffer: SQLite's own locks already keep two
// connections from writing one journal, so it is never held for long.
std::mutex filesMutex;
std::vector<BufferedFile *> databases;
std::vector<BufferedFile *> journals;

struct BufferedFile
{
    sqlite3_file base;
    sqlite3_file *real;
    bool isMainDatabase;
    bool buffered;
    std::string databaseName;
    char *buffer;
    sqlite3_int64 bufferOffset;
    int bufferLength;
};

sqlite3_vfs *realVfs = nullptr;
sqlite3_vfs bufferVfs;

// The caller holds filesMutex.
int flushBuffer(BufferedFile *file)
{
    if (file->bufferLength == 0)
        return SQLITE_OK;
    const int length = file->bufferLength;
    file->bufferLength = 0;
    return file->real->pMethods->xWrite(file->real, file->buffer, length, file->bufferOffset);
}

int flushJournalOf(const std::string &databaseName)
{
    std::lock_guard<std::mutex> lock(filesMutex);
    for (BufferedFile *journal : journals) {
        if (journal->databaseName == databaseName) {
            const int rc = flushBuffer(journal);
            if (rc != SQLITE_OK)
                return rc;
        }
    }
    return SQLITE_OK;
}

BufferedFile *buffered(sqlite3_file *file)
{
    return reinterpret_cast<BufferedFile *>(file);
}

// Whatever reads, sizes or syncs the journal sees it whole.
int flushIfBuffered(BufferedFile *file)
{
    if (!file->buffered)
        return SQLITE_OK;
    std::lock_guard<std::mutex> lock(filesMutex);
    return flushBuffer(file);
}

void removeFile(std::vector<BufferedFile *> *files, BufferedFile *file)
{
    for (auto it = files->begin(); it != files->end(); ++it) {
        if (*it == file) {
            files->erase(it);
            return;
        }
    }
}

int fileClose(sqlite3_file *handle)
{
    BufferedFile *file = buffered(handle);
    int rc = SQLITE_OK;
    if (file->buffered || file->isMainDatabase) {
        std::lock_guard<std::mutex> lock(filesMutex);
        if (file->buffered) {
            rc = flushBuffer(file);
            removeFile(&journals, file);
        } else {
            removeFile(&databases, file);
        }
    }
    std::free(file->buffer);
    file->buffer = nullptr;
    const int closed = file->real->pMethods->xClose(file->real);
    file->databaseName.~basic_string();
    return rc != SQLITE_OK ? rc : closed;
}

int fileRead(sqlite3_file *handle, void *data, int amount, sqlite3_int64 offset)
{
    BufferedFile *file = buffered(handle);
    const int rc = flushIfBuffered(file);
    if (rc != SQLITE_OK)
        return rc;
    return file->real->pMethods->xRead(file->real, data, amount, offset);
}

int fileWrite(sqlite3_file *handle, const void *data, int amount, sqlite3_int64 offset)
{
    BufferedFile *file = buffered(handle);
    if (file->isMainDatabase) {
        const int rc = flushJournalOf(file->databaseName);
        if (rc != SQLITE_OK)
            return rc;
    }
    if (!file->buffered)
        return file->real->pMethods->xWrite(file->real, data, amount, offset);
    std::lock_guard<std::mutex> lock(filesMutex);
    if (file->bufferLength > 0
        && (offset != file->bufferOffset + file->bufferLength
            || file->bufferLength + amount > bufferCapacity)) {
        const int rc = flushBuffer(file);
        if (rc != SQLITE_OK)
            return rc;
    }
    if (amount > bufferCapacity)
        return file->real->pMethods->xWrite(file->real, data, amount, offset);
    if (file->bufferLength == 0)
        file->bufferOffset = offset;
    std::memcpy(file->buffer + file->bufferLength, data, size_t(amount));
    file->bufferLength += amount;
    return SQLITE_OK;
}

int fileTruncate(sqlite3_file *handle, sqlite3_int64 size)
{
    BufferedFile *file = buffered(handle);
    const int rc = flushIfBuffered(file);
    return rc != SQLITE_OK ? rc : file->real->pMethods->xTruncate(file->real, size);
}

int fileSync(sqlite3_file *handle, int flags)
{
    BufferedFile *file = buffered(handle);
    const int rc = flushIfBuffered(file);
    return rc != SQLITE_OK ? rc : file->real->pMethods->xSync(file->real, flags);
}

int fileSize(sqlite3_file *handle, sqlite3_int64 *size)
{
    BufferedFile *file = buffered(handle);
    const int rc = flushIfBuffered(file);
    return rc != SQLITE_OK ? rc : file->real->pMethods->xFileSize(file->real, size);
}

int fileLock(sqlite3_file *handle, int level)
{
    sqlite3_file *real = buffered(handle)->real;
    return real->pMethods->xLock(real, level);
}

int fileUnlock(sqlite3_file *handle, int level)
{
    sqlite3_file *real = buffered(handle)->real;
    return real->pMethods->xUnlock(real, level);
}

int fileCheckReservedLock(sqlite3_file *handle, int *result)
{
    sqlite3_file *real = buffered(handle)->real;
    return real->pMethods->xCheckReservedLock(real, result);
}

int fileControl(sqlite3_file *handle, int op, void *argument)
{
    BufferedFile *file = buffered(handle);
    const int rc = flushIfBuffered(file);
    return rc != SQLITE_OK ? rc : file->real->pMethods->xFileControl(file->real, op, argument);
}

int fileSectorSize(sqlite3_file *handle)
{
    sqlite3_file *real = buffered(handle)->real;
    return real->pMethods->xSectorSize(real);
}

int fileDeviceCharacteristics(sqlite3_file *handle)
{
    sqlite3_file *real = buffered(handle)->real;
    return real->pMethods->xDeviceCharacteristics(real);
}

int fileShmMap(sqlite3_file *handle, int region, int size, int extend, void volatile **memory)
{
    sqlite3_file *real = buffered(handle)->real;
    return real->pMethods->xShmMap(real, region, size, extend, memory);
}

int fileShmLock(sqlite3_file *handle, int offset, int count, int flags)
{
    sqlite3_file *real = buffered(handle)->real;
    return real->pMethods->xShmLock(real, offset, count, flags);
}

void fileShmBarrier(sqlite3_file *handle)
{
    sqlite3_file *real = buffered(handle)->real;
    real->pMethods->xShmBarrier(real);
}

int fileShmUnmap(sqlite3_file *handle, int deleteFlag)
{
    sqlite3_file *real = buffered(handle)->real;
    return real->pMethods->xShmUnmap(real, deleteFlag);
}

int fileFetch(sqlite3_file *handle, sqlite3_int64 offset, int amount, void **page)
{
    BufferedFile *file = buffered(handle);
    const int rc = flushIfBuffered(file);
    return rc != SQLITE_OK ? rc
                           : file->real->pMethods->xFetch(file->real, offset, amount, page);
}

int fileUnfetch(sqlite3_file *handle, sqlite3_int64 offset, void *page)
{
    sqlite3_file *real = buffered(handle)->real;
    return real->pMethods->xUnfetch(real, offset, page);
}

const sqlite3_io_methods bufferMethods = {
    3,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReservedLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    fileShmMap,
    fileShmLock,
    fileShmBarrier,
    fileShmUnmap,
    fileFetch,
    fileUnfetch,
};

int vfsOpen(sqlite3_vfs *, const char *name, sqlite3_file *handle, int flags, int *outFlags)
{
    BufferedFile *file = buffered(handle);
    file->real = reinterpret_cast<sqlite3_file *>(file + 1);
    file->base.pMethods = nullptr;
    const int rc = realVfs->xOpen(realVfs, name, file->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (file->real->pMethods)
            file->real->pMethods->xClose(file->real);
        return rc;
    }
    new (&file->databaseName) std::string;
    file->isMainDatabase = (flags & SQLITE_OPEN_MAIN_DB) && name;
    file->buffered = false;
    file->buffer = nullptr;
    file->bufferOffset = 0;
    file->bufferLength = 0;
    const size_t suffixLength = sizeof journalSuffix - 1;
    const size_t nameLength = name ? std::strlen(name) : 0;
    std::lock_guard<std::mutex> lock(filesMutex);
    if (file->isMainDatabase) {
        file->databaseName = name;
        databases.push_back(file);
    } else if ((flags & SQLITE_OPEN_MAIN_JOURNAL) && nameLength > suffixLength
               && std::strcmp(name + nameLength - suffixLength, journalSuffix) == 0) {
        file->databaseName.assign(name, nameLength - suffixLength);
        bool databaseOpen = false;
        for (const BufferedFile *database : databases)
            databaseOpen = databaseOpen || database->databaseName == file->databaseName;
        file->buffer = databaseOpen ? static_cast<char *>(std::malloc(bufferCapacity)) : nullptr;
        if (file->buffer) {
            file->buffered = true;
            journals.push_back(file);
        }
    }
    file->base.pMethods = &bufferMethods;
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs *, const char *name, int syncDirectory)
{
    return realVfs->xDelete(realVfs, name, syncDirectory);
}

int vfsAccess(sqlite3_vfs *, const char *name, int flags, int *result)
{
    return realVfs->xAccess(realVfs, name, flags, result);
}

int vfsFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return realVfs->xFullPathname(realVfs, name, size, out);
}

void *vfsDlOpen(sqlite3_vfs *, const char *name)
{
    return realVfs->xDlOpen(realVfs, name);
}

void vfsDlError(sqlite3_vfs *, int size, char *message)
{
    realVfs->xDlError(realVfs, size, message);
}

void (*vfsDlSym(sqlite3_vfs *, void *library, const char *symbol))(void)
{
    return realVfs->xDlSym(realVfs, library, symbol);
}

void vfsDlClose(sqlite3_vfs *, void *library)
{
    realVfs->xDlClose(realVfs, library);
}

int vfsRandomness(sqlite3_vfs *, int size, char *out)
{
    return realVfs->xRandomness(realVfs, size, out);
}

int vfsSleep(sqlite3_vfs *, int microseconds)
{
    return realVfs->xSleep(realVfs, microseconds);
}

int vfsCurrentTime(sqlite3_vfs *, double *now)
{
    return realVfs->xCurrentTime(realVfs, now);
}

int vfsGetLastError(sqlite3_vfs *, int size, char *message)
{
    return realVfs->xGetLastError(realVfs, size, message);
}

int vfsCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *now)
{
    return realVfs->xCurrentTimeInt64(realVfs, now);
}

int vfsSetSystemCall(sqlite3_vfs *, const char *name, sqlite3_syscall_ptr call)
{
    return realVfs->xSetSystemCall(realVfs, name, call);
}

sqlite3_syscall_ptr vfsGetSystemCall(sqlite3_vfs *, const char *name)
{
    return realVfs->xGetSystemCall(realVfs, name);
}

const char *vfsNextSystemCall(sqlite3_vfs *, const char *name)
{
    return realVfs->xNextSystemCall(realVfs, name);
}

bool registerVfs()
{
    if (sqlite3_initialize() != SQLITE_OK)
        return false;
    realVfs = sqlite3_vfs_find(nullptr);
    if (!realVfs || realVfs->iVersion < 3)
        return false;
    bufferVfs = *realVfs;
    bufferVfs.szOsFile = int(sizeof(BufferedFile)) + realVfs->szOsFile;
    bufferVfs.pNext = nullptr;
    bufferVfs.zName = "cv-journal-buffer";
    bufferVfs.pAppData = nullptr;
    bufferVfs.xOpen = vfsOpen;
    bufferVfs.xDelete = vfsDelete;
    bufferVfs.xAccess = vfsAccess;
    bufferVfs.xFullPathname = vfsFullPathname;
    bufferVfs.xDlOpen = vfsDlOpen;
    bufferVfs.xDlError = vfsDlError;
    bufferVfs.xDlSym = vfsDlSym;
    bufferVfs.xDlClose = vfsDlClose;
    bufferVfs.xRandomness = vfsRandomness;
    bufferVfs.xSleep = vfsSleep;
    bufferVfs.xCurrentTime = vfsCurrentTime;
    bufferVfs.xGetLastError = vfsGetLastError;
    bufferVfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    bufferVfs.xSetSystemCall = vfsSetSystemCall;
    bufferVfs.xGetSystemCall = vfsGetSystemCall;
    bufferVfs.xNextSystemCall = vfsNextSystemCall;
    return sqlite3_vfs_register(&bufferVfs, 1) == SQLITE_OK;
}

} // namespace

bool installSqliteJournalBuffer()
{
    static const bool installed = registerVfs();
    return installed;
}

} // namespace CV
