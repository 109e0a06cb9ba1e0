#ifndef CVREPORTVIEW_BRANDING_H
#define CVREPORTVIEW_BRANDING_H

#include <QString>

// The build's brand word and what it decides. The word is fixed when the program is compiled
// (CV_BRAND_WORD); "Corvane" is the main branding, anything else the partner branding.
namespace CVReportView {

QString brandWord();
bool isMainBranding();
// "1.2v15".
QString programVersion();
QString organisationName();
QString organisationDomain();
QString applicationName();
QString windowIconPath();
QString supportUrl();
// The maker's notice line of the about box, rich text.
QString aboutNotice();

} // namespace CVReportView

#endif
