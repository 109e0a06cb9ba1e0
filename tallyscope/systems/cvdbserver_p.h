#ifndef CVDBSERVER_P_H
#define CVDBSERVER_P_H

#include "cvdbserver.h"

#include "cvdb_api_fileserv.h"

#include <QPointer>
#include <QTemporaryFile>

#include <stdio.h>
#include <stdlib.h>

namespace CVReportView {

// A download in flight: the client library writes the chunks into a memory stream and tells
// at the end whether every announced byte arrived; only then does the caller's buffer get
// them.
struct CVDBServer::Download {
    QString fileName;
    uint directoryId = 0;
    QByteArray *buffer = nullptr;
    char *memory = nullptr;
    size_t memorySize = 0;
    cvdb_api_fileserv_download_t state = {};

    Download() { state.file = open_memstream(&memory, &memorySize); }
    ~Download()
    {
        if (state.file)
            fclose(state.file);
        free(memory);
    }
    Download(const Download &) = delete;
    Download &operator=(const Download &) = delete;
};

// An upload in flight: the client library's state with the open local file, and the
// temporary file of uploadData, both released when the upload ends either way.
struct CVDBServer::Upload {
    cvdb_api_fileserv_upload_t record = {};
    QPointer<QTemporaryFile> temporaryFile;
    QString fileName;
    QString message;

    Upload() = default;
    ~Upload()
    {
        if (record.file)
            fclose(record.file);
        delete temporaryFile.data();
    }
    Upload(const Upload &) = delete;
    Upload &operator=(const Upload &) = delete;
};

} // namespace CVReportView

#endif
