#include "exportfile.h"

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
        file.cancelWriting();
        file.commit();
    } else if (!file.commit()) {
        failure = file.errorString();
    }
    if (error)
        *error = failure;
    return failure.isEmpty();
}

} // namespace CVReportView
