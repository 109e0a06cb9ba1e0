/*
 * Shows the preprocessed template text read-only in one editor from EditorParts that fills a
 * margin-free grid layout; setPlainText swaps the whole content.
 */
#include "preprocessordialog.h"

#include "editorparts.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QPlainTextEdit>

namespace CVReportView {

PreprocessorDialog::PreprocessorDialog(EditorParts *parts, QWidget *parent) : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PreprocessorDialog"));
    resize(640, 480);
    setSizeGripEnabled(false);
    gridLayout = new QGridLayout(this);
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    // Adding the editor to the layout places it under the dialog, whatever parent EditorParts gave
    // it.
    m_preprocessortext = parts->createTemplateEditor(this);
    m_preprocessortext->setObjectName(QStringLiteral("m_preprocessortext"));
    m_preprocessortext->setReadOnly(true);
    gridLayout->addWidget(m_preprocessortext, 0, 0, 1, 1);
    setWindowTitle(QCoreApplication::translate("PreprocessorDialog", "Preprocessor View"));
    // connectSlotsByName links slots named after child object names and signals, which is why the
    // names above are set.
    QMetaObject::connectSlotsByName(this);

    // Whatever the editor did while it was laid out, the run's text is not for editing.
    m_preprocessortext->setReadOnly(true);
}

void PreprocessorDialog::setPlainText(const QString &text)
{
    m_preprocessortext->setPlainText(text);
}

} // namespace CVReportView
