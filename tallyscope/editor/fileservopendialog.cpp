#include "fileservopendialog.h"

#include <QPushButton>

namespace CVReportView {

FileServOpenDialog::FileServOpenDialog(const QHash<QString, CVDBServer *> &servers,
                                       QWidget *parent)
    : FileServDialog(servers, parent)
{
    setButtons(QDialogButtonBox::Open, SLOT(accept()));
}

void FileServOpenDialog::onFilenameChanged(const QString &text)
{
    // Once a name was given, Open stays available.
    QPushButton *open = m_buttonbox->button(QDialogButtonBox::Open);
    if (open && isAcceptableName(text))
        open->setEnabled(true);
}

} // namespace CVReportView
