#include "cvicon.h"

CVIcon::CVIcon(const QString &fileName)
{
    static const char *const sizeDirs[] = {
        ":/images/16x16/", ":/images/24x24/", ":/images/32x32/", ":/images/48x48/",
        ":/images/128x128/"
    };
    for (const char *dir : sizeDirs)
        addFile(QLatin1String(dir) + fileName, QSize(), QIcon::Normal, QIcon::Off);
}
