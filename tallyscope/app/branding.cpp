#include "branding.h"

#ifndef CV_BRAND_WORD
#define CV_BRAND_WORD "Corvane"
#endif

namespace CVReportView {

QString brandWord()
{
    return QStringLiteral(CV_BRAND_WORD);
}

bool isMainBranding()
{
    return brandWord() == QLatin1String("Corvane");
}

QString programVersion()
{
    return QStringLiteral("1.2v15");
}

QString organisationName()
{
    return isMainBranding() ? QStringLiteral("Valmora") : QStringLiteral("Dornick");
}

QString organisationDomain()
{
    return isMainBranding() ? QStringLiteral("valmora.example") : QStringLiteral("dornick.example");
}

QString applicationName()
{
    return isMainBranding() ? QStringLiteral("Corvane Tallyscope")
                            : QStringLiteral("Halden Series Tallyscope");
}

QString windowIconPath()
{
    return isMainBranding() ? QStringLiteral(":/images/16x16/Corvane-Tallyscope.png")
                            : QStringLiteral(":/images/16x16/dornick.png");
}

QString supportUrl()
{
    return isMainBranding() ? QStringLiteral("https://support.valmora.example/tallyscope")
                            : QStringLiteral("https://support.dornick.example/halden");
}

QString aboutNotice()
{
    return isMainBranding()
               ? QStringLiteral("<br>Copyright &copy; Valmora. All rights reserved.")
               : QStringLiteral("<br>Copyright &copy; Dornick. All rights reserved.");
}

} // namespace CVReportView
