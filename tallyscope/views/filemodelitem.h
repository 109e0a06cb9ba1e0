#ifndef CVREPORTVIEW_FILEMODELITEM_H
#define CVREPORTVIEW_FILEMODELITEM_H

#include <QDateTime>
#include <QString>

namespace CVReportView {

// One file of a file-store listing as the file model shows it, with the orders its columns
// sort by.
struct FileModelItem
{
    QString name;
    uint size = 0;
    QDateTime dateTime;

    static bool lessThanName(const FileModelItem &a, const FileModelItem &b)
    {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    }
    static bool greaterThanName(const FileModelItem &a, const FileModelItem &b)
    {
        return QString::localeAwareCompare(a.name, b.name) > 0;
    }
    static bool lessThanSize(const FileModelItem &a, const FileModelItem &b)
    {
        return a.size < b.size;
    }
    static bool greaterThanSize(const FileModelItem &a, const FileModelItem &b)
    {
        return a.size > b.size;
    }
    static bool lessThanDateTime(const FileModelItem &a, const FileModelItem &b)
    {
        return a.dateTime < b.dateTime;
    }
    static bool greaterThanDateTime(const FileModelItem &a, const FileModelItem &b)
    {
        return b.dateTime < a.dateTime;
    }
};

} // namespace CVReportView

#endif
