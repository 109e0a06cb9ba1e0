#include "cachedicon.h"

#include "cvicon.h"

#include <QCache>

namespace {

const int iconCacheSize = 100;

struct IconCache : QCache<QString, QIcon>
{
    IconCache() : QCache<QString, QIcon>(iconCacheSize) {}
};

Q_GLOBAL_STATIC(IconCache, iconCache)

} // namespace

// Q_INIT_RESOURCE names a function in the global namespace, so this cannot live in one.
static bool initIconResources()
{
    Q_INIT_RESOURCE(tallyscope_icons);
    return true;
}

void registerCompiledIcons()
{
    static const bool registered = initIconResources();
    Q_UNUSED(registered);
}

QIcon cachedIcon(const QString &fileName)
{
    registerCompiledIcons();
    IconCache *cache = iconCache();
    if (!cache->contains(fileName))
        cache->insert(fileName, new CVIcon(fileName), 1);
    // object() also makes the entry the most recently used one.
    const QIcon *icon = cache->object(fileName);
    return icon ? *icon : QIcon();
}
