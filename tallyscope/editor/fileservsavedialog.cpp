#include "fileservsavedialog.h"

#include <QPushButton>

namespace CVReportView {

FileServSaveDialog::FileServSaveDialog(const QHash<QString, CVDBServer *> &servers,
                                       QWidget *parent)
    : FileServDialog(servers, parent)
{
    m_filelistview->setSelectionMode(QAbstractItemView::SingleSelection);
    setButtons(QDialogButtonBox::Save, SLOT(onSave()));
}

void FileServSaveDialog::onFileListItemActivated(const QModelIndex &index)
{
    if (!index.isValid()) {
        qWarning("Warning: Invalid index on list item activation.");
        return;
    }
    if (confirmOverwrite(index.data(Qt::DisplayRole).toString()))
        accept();
}

void FileServSaveDialog::onFilenameChanged(const QString &text)
{
    QPushButton *save = m_buttonbox->button(QDialogButtonBox::Save);
    if (!save) {
        qWarning("Warning: FileServSaveDialog: Unable to retrive save button from dialog.");
        return;
    }
    save->setEnabled(isAcceptableName(text));
}

} // namespace CVReportView
