#ifndef CVREPORTVIEW_ELEMENTVIEWMODEL_H
#define CVREPORTVIEW_ELEMENTVIEWMODEL_H

#include <QStandardItemModel>

namespace CVReportView {

// One page of the element palette. An entry's texts (Qt::UserRole, a QStringList) are the
// template XML it stands for: with two or more, the first opens the element and the last closes
// it. A drag carries the texts joined, as plain text and as the palette's own MIME type.
class ElementViewModel : public QStandardItemModel
{
public:
    static QString mimeType()
    {
        return QStringLiteral("application/x-cvtallyscope-template-element");
    }

    explicit ElementViewModel(QObject *parent = nullptr);

    QStringList mimeTypes() const override;
    // Several indexes are separated by a line feed; invalid ones are left out.
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
};

} // namespace CVReportView

#endif
