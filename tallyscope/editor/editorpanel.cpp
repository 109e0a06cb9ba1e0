#include "editorpanel.h"

#include "cachedicon.h"
#include "findreplacewidget.h"

namespace CVReportView {

EditorPanel::EditorPanel(QWidget *parent) : QWidget(parent)
{
    // The form names the close button's icon by its resource path.
    registerCompiledIcons();
    setupUi(this);
    connect(m_closebutton, SIGNAL(clicked()), this, SLOT(hide()));
}

void EditorPanel::setEditor(QPlainTextEdit *editor)
{
    m_findreplace->setEditor(editor);
}

void EditorPanel::setFocus()
{
    m_findreplace->setFocus();
}

void EditorPanel::setFocus(Qt::FocusReason reason)
{
    m_findreplace->setFocus(reason);
}

} // namespace CVReportView
