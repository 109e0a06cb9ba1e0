/*
 * Builds the editor view's side bar as a margin-free grid holding the element palette that the
 * EditorParts factory makes, and passes the palette's insert requests on as editorInsert.
 */
#include "editorsidebar.h"

#include "editorparts.h"

#include <QCoreApplication>
#include <QGridLayout>

namespace CVReportView {

EditorSideBar::EditorSideBar(View *view, EditorParts *parts, QWidget *parent)
    : SideBar(view, parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("EditorSideBar"));
    resize(400, 300);
    gridLayout = new QGridLayout(this);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_editortab = parts->createElementPalette(this);
    m_editortab->setObjectName(QStringLiteral("m_editortab"));
    gridLayout->addWidget(m_editortab, 0, 0, 1, 1);
    setWindowTitle(QCoreApplication::translate("EditorSideBar", "Form"));
    QMetaObject::connectSlotsByName(this);

    // A string-based signal-to-signal link, because the palette is only known as a plain QWidget;
    // its list reaches editorInsert unchanged.
    connect(m_editortab, SIGNAL(insert(QStringList)), this, SIGNAL(editorInsert(QStringList)));
}

} // namespace CVReportView
