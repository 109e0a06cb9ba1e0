#include "pagebuilder.h"

#include "page.h"

namespace CVReportView {

TemplatePage *PageBuilder::createPage(Template *tpl)
{
    return new Page(tpl);
}

void PageBuilder::parseMargins(const QDomElement &element, qreal *left, qreal *right, qreal *top,
                               qreal *bottom)
{
    Page::parseMargins(element, left, right, top, bottom);
}

} // namespace CVReportView
