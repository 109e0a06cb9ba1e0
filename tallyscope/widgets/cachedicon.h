#ifndef CACHEDICON_H
#define CACHEDICON_H

#include <QIcon>
#include <QString>

// The stock icon of a bare file name such as "calendar.png", built from the compiled-in images
// and kept among the 100 most recently used icons. A name without images gives an icon that
// paints nothing. GUI thread only.
QIcon cachedIcon(const QString &fileName);

// Makes the compiled-in images reachable under ":/images/<size>x<size>/". cachedIcon does this
// itself; code that reads those paths directly calls it once first.
void registerCompiledIcons();

#endif // CACHEDICON_H
