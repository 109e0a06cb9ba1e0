#ifndef CVICON_H
#define CVICON_H

#include <QIcon>

// An icon made of the compiled-in images of one file name in every standard size.
class CVIcon : public QIcon
{
public:
    explicit CVIcon(const QString &fileName);
};

#endif // CVICON_H
