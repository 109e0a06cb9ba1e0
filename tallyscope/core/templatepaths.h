#ifndef TEMPLATEPATHS_H
#define TEMPLATEPATHS_H

#include "templateurl.h"

#include <QString>
#include <QStringList>

// Where Tallyscope finds the files a template refers to, and the file-dialog filters.
namespace CVReportView {

// The template a new editor buffer starts from.
constexpr const char defaultTemplateFileName[] = "reporttemplate-10.xml";

// ~/.Valmora, created when missing.
QString userConfigDirectory();

// The template's own directory (local files only), the user's templates directory and the
// application directory, in that order.
QStringList templateSearchPaths(const TemplateUrl &documentUrl);

// The absolute path of fileName, looked up in templateSearchPaths when relative; empty when
// it is found nowhere. A template that is not a local file may only name files inside the
// search directories: absolute names and names that climb out with ".." resolve to empty.
QString resolveTemplatePath(const QString &fileName, const TemplateUrl &documentUrl);

QStringList allFilesFilter();
QStringList reportTemplateFilter();

} // namespace CVReportView

#endif
