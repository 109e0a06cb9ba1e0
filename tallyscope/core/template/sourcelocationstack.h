#ifndef CVREPORTVIEW_SOURCELOCATIONSTACK_H
#define CVREPORTVIEW_SOURCELOCATIONSTACK_H

#include <QList>
#include <QObject>
#include <QSourceLocation>
#include <QString>

namespace CVReportView {

// The chain of files being read while includes are expanded: the template first, the file
// being read now last. Messages about an include start with the chain, one line per file.
class SourceLocationStack : public QObject
{
    Q_OBJECT

public:
    explicit SourceLocationStack(QObject *parent = nullptr);

    // Sets line and column of the last entry; nothing when the stack is empty.
    void setPosition(int line, int column);
    // One line "<prefix><file>:<line>" per entry after the first; empty for one entry or none.
    QString toString() const;

    QList<QSourceLocation> locations;
    QString prefix;
};

} // namespace CVReportView

#endif
