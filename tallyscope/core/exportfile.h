#ifndef CVREPORTVIEW_EXPORTFILE_H
#define CVREPORTVIEW_EXPORTFILE_H

#include <QString>

class QByteArray;
class QIODevice;
class QSaveFile;

namespace CVReportView {

// Puts an export (a report as PDF, a table as CSV) in place, written through a QSaveFile:
// beside the target under a temporary name, and renamed only once every byte was written,
// flushed and synced to the disk. False when any of it failed: the temporary file is then
// gone, an earlier file of the name is as it was, and error says what went wrong.
bool commitExportFile(QSaveFile &file, QString *error);

// Gives up an export begun through a QSaveFile: its temporary file goes, an earlier file of
// the name stays as it was.
void discardExportFile(QSaveFile &file);

// Writes all of data, going on after a write that took only a part (as on a disk that fills
// up), so that a failure is one that the device's errorString() explains.
bool writeExportData(QIODevice *device, const QByteArray &data);

} // namespace CVReportView

#endif
