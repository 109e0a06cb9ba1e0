#ifndef CVREPORTVIEW_PAGEBUILDER_H
#define CVREPORTVIEW_PAGEBUILDER_H

#include "templatepage.h"

namespace CVReportView {

// The page factory that the application shell hands to the template engine: it makes the
// report pages of subsystem "pages" and reads the book's margins the way the pages read theirs.
class PageBuilder : public PageFactory
{
public:
    TemplatePage *createPage(Template *tpl) override;
    void parseMargins(const QDomElement &element, qreal *left, qreal *right, qreal *top,
                      qreal *bottom) override;
};

} // namespace CVReportView

#endif
