#include "elementviewmodel.h"

#include <QMimeData>
#include <QTextStream>

namespace CVReportView {

ElementViewModel::ElementViewModel(QObject *parent) : QStandardItemModel(parent) {}

QStringList ElementViewModel::mimeTypes() const
{
    return { mimeType(), QStringLiteral("text/plain") };
}

QMimeData *ElementViewModel::mimeData(const QModelIndexList &indexes) const
{
    QString text;
    for (const QModelIndex &index : indexes) {
        if (index.row() < 0 || index.column() < 0 || !index.model())
            continue;
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += index.data(Qt::UserRole).toStringList().join(QString());
    }
    QByteArray encoded;
    QTextStream stream(&encoded, QIODevice::WriteOnly);
    stream << text;
    stream.flush();

    QMimeData *data = new QMimeData;
    data->setData(mimeType(), encoded);
    data->setText(text);
    return data;
}

} // namespace CVReportView
