#include "fileservsavedialog.h"

#include "fileservfilenamevalidator.h"

#include <QPushButton>

namespace CVReportView {

FileServSaveDialog::FileServSaveDialog(const QHash<QString, CVDBServer *> &servers,
                                       QWidget *parent)
    : FileServDialog(servers, parent)
{
    m_filelistview->setSelectionMode(QAbstractItemView::SingleSelection);
    m_buttonbox->clear();
    m_buttonbox->addButton(QDialogButtonBox::Save)->setEnabled(false);
    m_buttonbox->addButton(QDialogButtonBox::Cancel);
    connect(m_buttonbox, SIGNAL(accepted()), this, SLOT(onSave()));
    connect(m_filelistview, SIGNAL(doubleClicked(QModelIndex)), this, SLOT(onSave()));
    connect(m_filename, SIGNAL(textChanged(QString)), this, SLOT(onFilenameChanged(QString)));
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
    QString name = text;
    int position = 0;
    save->setEnabled(validator->validate(name, position) == QValidator::Acceptable);
}

} // namespace CVReportView
