#include "fileservopendialog.h"

#include "fileservfilenamevalidator.h"

#include <QPushButton>

namespace CVReportView {

FileServOpenDialog::FileServOpenDialog(const QHash<QString, CVDBServer *> &servers,
                                       QWidget *parent)
    : FileServDialog(servers, parent)
{
    m_buttonbox->clear();
    m_buttonbox->addButton(QDialogButtonBox::Open)->setEnabled(false);
    m_buttonbox->addButton(QDialogButtonBox::Cancel);
    connect(m_buttonbox, SIGNAL(accepted()), this, SLOT(accept()));
    connect(m_filelistview, SIGNAL(doubleClicked(QModelIndex)), this, SLOT(accept()));
    connect(m_filename, SIGNAL(textChanged(QString)), this, SLOT(onFilenameChanged(QString)));
}

void FileServOpenDialog::onFilenameChanged(const QString &text)
{
    QString name = text;
    int position = 0;
    // Once a name was given, Open stays available.
    if (validator->validate(name, position) == QValidator::Acceptable)
        if (QPushButton *open = m_buttonbox->button(QDialogButtonBox::Open))
            open->setEnabled(true);
}

} // namespace CVReportView
