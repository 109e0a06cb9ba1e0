#ifndef CVREPORTVIEW_MESSAGEMODEL_H
#define CVREPORTVIEW_MESSAGEMODEL_H

#include "messageitem.h"

#include <QAbstractListModel>
#include <QList>
#include <QSourceLocation>
#include <QTime>

namespace CVReportView {

// Every message shown to the user since the program started, oldest first. One model is shared
// by all messages panels; each filters it with its own FilterableMessageModel.
//
// Column 0 (ColumnType) displays the type as a MessageItem::MessageTypes value, column 1 the
// text, column 2 the location ("Line %1" or "Line %1, column %2"; its QSourceLocation under
// Qt::UserRole). The time is set through role TimeRole on any column.
class MessageModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Columns { ColumnType = 0, ColumnMessage = 1, ColumnLocation = 2, ColumnCount = 3 };
    enum { TimeRole = Qt::UserRole + 1 };

    explicit MessageModel(QObject *parent = nullptr);
    ~MessageModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    // Null for an index that names no item.
    MessageItem *item(const QModelIndex &index) const;

    bool addMessage(MessageItem::MessageTypes type, const QString &text, const QTime &time,
                    const QSourceLocation &location);
    bool addMessage(MessageItem::MessageTypes type, const QString &text, const QTime &time,
                    int line, int column);
    void clear();

private:
    QList<MessageItem *> items;
};

} // namespace CVReportView

#endif
