#ifndef CVREPORTVIEW_SQLIDENTIFIER_H
#define CVREPORTVIEW_SQLIDENTIFIER_H

#include <QString>
#include <QStringList>

namespace CVReportView {

// A name for SQL that came from a template, the database or the user, as one identifier
// whatever it holds: in double quotes, inner double quotes doubled.
QString quotedIdentifier(const QString &name);

// The names of a database's list that a name a user wrote means: the one spelled exactly so,
// else every one that equals it ignoring case (in any script), each once. A name is meant
// when exactly one is returned; that spelling, not the user's, goes into a statement.
QStringList namesMeant(const QString &name, const QStringList &listed);

} // namespace CVReportView

#endif
