#ifndef CVREPORTVIEW_EDITORTAB_H
#define CVREPORTVIEW_EDITORTAB_H

#include "ui_editortab.h"

#include <QModelIndex>
#include <QStringList>
#include <QWidget>

namespace CVReportView {

class ElementViewModel;

// The element palette of the editor side bar: a tool box with the pages "Other", "User Input",
// "Datasources" and "Visual Content" of ready-made template XML. Activating an entry emits its
// texts through insert(); dragging it carries them as text to any editor.
class EditorTab : public QWidget, private Ui::EditorTab
{
    Q_OBJECT

public:
    explicit EditorTab(QWidget *parent = nullptr);

    ElementViewModel *inputsModel() const { return m_inputsModel; }
    ElementViewModel *sourcesModel() const { return m_sourcesModel; }
    ElementViewModel *pagesModel() const { return m_pagesModel; }
    ElementViewModel *otherModel() const { return m_otherModel; }

signals:
    void insert(const QStringList &texts);

private slots:
    void onElementsActivated(const QModelIndex &index);

private:
    void fillInputs();
    void fillSources();
    void fillPages();
    void fillOther();

    ElementViewModel *m_inputsModel;
    ElementViewModel *m_sourcesModel;
    ElementViewModel *m_pagesModel;
    ElementViewModel *m_otherModel;
};

} // namespace CVReportView

#endif
