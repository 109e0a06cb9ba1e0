#include "exportfile.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <errno.h>
#include <unistd.h>

namespace CVReportView {

bool commitExportFile(QSaveFile &file, QString *error)
{
    QString failure;
    // A write that failed at once is remembered by the file; a full disk often shows only
    // when the buffer goes out, and a delayed one only when the data is synced.
    if (!file.flush() || file.error() != QFileDevice::NoError)
        failure = file.errorString();
    else if (::fsync(file.handle()) != 0 && errno != EINVAL)
        failure = qt_error_string(errno);
    if (!failure.isEmpty()) {
        discardExportFile(file);
    } else if (!file.commit()) {
        // A write that failed earlier makes the commit fail; the file may have forgotten why.
        failure = file.error() != QFileDevice::NoError
                      ? file.errorString()
                      : QCoreApplication::translate("CVReportView::ExportFile",
                                                    "not every byte could be written");
    }
    if (error)
        *error = failure;
    return failure.isEmpty();
}

void discardExportFile(QSaveFile &file)
{
    // The commit after the cancel removes the temporary file at once.
    file.cancelWriting();
    file.commit();
}

bool writeExportData(QIODevice *device, const QByteArray &data)
{
    qint64 written = 0;
    while (written < data.size()) {
        const qint64 step = device->write(data.constData() + written, data.size() - written);
        if (step <= 0)
            return false;
        written += step;
    }
    return true;
}

} // namespace CVReportView
