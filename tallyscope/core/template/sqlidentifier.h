#ifndef CVREPORTVIEW_SQLIDENTIFIER_H
#define CVREPORTVIEW_SQLIDENTIFIER_H

#include <QString>

namespace CVReportView {

// A name for SQL that came from a template, the database or the user, as one identifier
// whatever it holds: in double quotes, inner double quotes doubled.
QString quotedIdentifier(const QString &name);

// A table or column name that a user wrote, as one identifier that names what the same word
// names in the template's own statements: a plain name (an ASCII letter or underscore, then
// letters, digits and underscores) in lower case, as PostgreSQL folds it (SQLite matches
// names in any case), any other name as it stands. Quoted either way: a keyword stays a name.
QString writtenIdentifier(const QString &name);

} // namespace CVReportView

#endif
