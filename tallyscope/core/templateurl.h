#ifndef TEMPLATEURL_H
#define TEMPLATEURL_H

#include <QString>
#include <QUrl>

// The location of a template: a local file (scheme "file" or none), a file in a system's file
// store ("fserv", host = system name) or an unsaved editor buffer ("buffer").
class TemplateUrl : public QUrl
{
public:
    using QUrl::QUrl;
    TemplateUrl() = default;
    TemplateUrl(const QUrl &url) : QUrl(url) {}

    static QString fileScheme() { return QStringLiteral("file"); }
};

#endif
