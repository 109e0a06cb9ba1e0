#ifndef CVREPORTVIEW_SQLIDENTIFIER_H
#define CVREPORTVIEW_SQLIDENTIFIER_H

#include <QString>

namespace CVReportView {

// A name for SQL that came from a template, the database or the user, as one identifier
// whatever it holds: in double quotes, inner double quotes doubled.
QString quotedIdentifier(const QString &name);

} // namespace CVReportView

#endif
