#ifndef CVREPORTVIEW_TEMPLATEPAGE_H
#define CVREPORTVIEW_TEMPLATEPAGE_H

#include <QDomElement>
#include <QDomNode>
#include <QGraphicsScene>
#include <QPersistentModelIndex>

namespace CVReportView {

class Template;

// One report page as the template engine handles it: the page builder's Page derives from it.
// The Template owns its pages, sizes and margins them, has each build its content from its
// page element and renders them for the PDF export.
class TemplatePage : public QGraphicsScene
{
    Q_OBJECT

public:
    explicit TemplatePage(QObject *parent = nullptr) : QGraphicsScene(parent) {}

    // Places the page's root layout in the scene rectangle shrunk by the margins.
    virtual void setMargins(qreal left, qreal right, qreal top, qreal bottom) = 0;
    // Builds the page's header, footer, layout and elements synchronously; task may be invalid.
    virtual void parsePage(const QDomNode &page, const QPersistentModelIndex &task) = 0;
    // Runs the layout and rebuild work still queued for the page, without user input, so
    // that it renders as it will be shown.
    virtual void settle() = 0;
};

// Makes the pages of a book; the page builder provides it, the Template does not own it.
class PageFactory
{
public:
    virtual ~PageFactory() = default;

    // A new empty page bound to tpl, without parent object.
    virtual TemplatePage *createPage(Template *tpl) = 0;
    // Replaces the margins (in device pixels) that the element's "margins" attribute gives.
    virtual void parseMargins(const QDomElement &element, qreal *left, qreal *right, qreal *top,
                              qreal *bottom) = 0;
};

} // namespace CVReportView

#endif
