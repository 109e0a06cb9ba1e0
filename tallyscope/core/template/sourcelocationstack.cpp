#include "sourcelocationstack.h"

namespace CVReportView {

SourceLocationStack::SourceLocationStack(QObject *parent)
    : QObject(parent), prefix(tr("In file "))
{
}

void SourceLocationStack::setPosition(int line, int column)
{
    if (locations.isEmpty())
        return;
    locations.last().setLine(line);
    locations.last().setColumn(column);
}

QString SourceLocationStack::toString() const
{
    QString chain;
    for (int i = 1; i < locations.size(); ++i) {
        const QSourceLocation &location = locations.at(i);
        const QString file = location.uri().path().isEmpty() ? tr("(no filename)")
                                                              : location.uri().toString();
        chain += QStringLiteral("%1%2:%3").arg(prefix, file, QString::number(location.line()))
                 + QLatin1Char('\n');
    }
    return chain;
}

} // namespace CVReportView
