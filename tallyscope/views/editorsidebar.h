#ifndef CVREPORTVIEW_EDITORSIDEBAR_H
#define CVREPORTVIEW_EDITORSIDEBAR_H

#include "sidebar.h"

#include <QStringList>

class QGridLayout;

namespace CVReportView {

class EditorParts;

// The editor view's side bar: the template element palette, whose insert requests it passes
// on as editorInsert.
class EditorSideBar : public SideBar
{
    Q_OBJECT

public:
    EditorSideBar(View *view, EditorParts *parts, QWidget *parent);

signals:
    // The texts of the palette entry the user activated, unchanged.
    void editorInsert(const QStringList &tag);

private:
    QGridLayout *gridLayout;
    QWidget *m_editortab;
};

} // namespace CVReportView

#endif
