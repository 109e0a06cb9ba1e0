#ifndef CVREPORTVIEW_TEMPLATE_P_H
#define CVREPORTVIEW_TEMPLATE_P_H

#include "sqlidentifier.h"

#include <QString>
#include <QUrl>

// Helpers of the Template's own files.
namespace CVReportView {

// A template in a local file (scheme "file" or none). Templates of a system's file store and
// editor buffers may only reach files below their search paths.
bool isLocalTemplate(const QUrl &url);

// The text written to the log in place of a secret; an empty secret stays empty, so that
// the log still shows that none was given.
QString maskedSecret(const QString &secret);

} // namespace CVReportView

#endif
