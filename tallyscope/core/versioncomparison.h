#ifndef VERSIONCOMPARISON_H
#define VERSIONCOMPARISON_H

#include <QString>

namespace CVReportView {

// Compares a template's required program version with the program's own ("1.2v15").
// Versions read "[v]major.minor[c|r|v][build]".
enum VersionCheck { VersionTooOld = 0, VersionSufficient = 1, VersionMalformed = 2 };

// 1 when current is at least required, 0 when it is older, 2 when either text is malformed.
int compareVersions(const QString &required, const QString &current);

} // namespace CVReportView

#endif
