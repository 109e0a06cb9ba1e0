#ifndef CVDBSERVERFILE_H
#define CVDBSERVERFILE_H

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

namespace CVReportView {

// One entry of a server file listing.
struct CVDBServerFile {
    QString name;
    uint size = 0;
    QDateTime modified;

    bool operator==(const CVDBServerFile &other) const
    {
        return name == other.name && size == other.size && modified == other.modified;
    }

    // Whether a name from the server is a plain file name, safe to put below a local folder:
    // not empty, not "." or "..", no "/" or NUL. Listings carry only such names.
    static bool isPlainName(const QString &name)
    {
        return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
               && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
    }
};

} // namespace CVReportView

Q_DECLARE_METATYPE(CVReportView::CVDBServerFile)
Q_DECLARE_METATYPE(QList<CVReportView::CVDBServerFile>)

#endif
