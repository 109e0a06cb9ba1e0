#ifndef CVREPORTVIEW_SIDEBAR_H
#define CVREPORTVIEW_SIDEBAR_H

#include <QWidget>

namespace CVReportView {

class View;

// The base of every view's side-bar widget; it knows the view it belongs to.
class SideBar : public QWidget
{
    Q_OBJECT

public:
    SideBar(View *view, QWidget *parent);

    View *const view;
};

} // namespace CVReportView

#endif
