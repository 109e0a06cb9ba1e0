#include "messagemodel.h"

#include "cachedicon.h"

namespace CVReportView {

namespace {

QString iconName(MessageItem::MessageTypes type)
{
    switch (type) {
    case MessageItem::Warning:
        return QStringLiteral("warning.png");
    case MessageItem::Error:
        return QStringLiteral("error.png");
    case MessageItem::Info:
        return QStringLiteral("information.png");
    default:
        return QStringLiteral("text.png");
    }
}

QString locationText(const QSourceLocation &location)
{
    if (location.line() == -1)
        return QString();
    if (location.column() == -1)
        return MessageModel::tr("Line %1").arg(location.line());
    return MessageModel::tr("Line %1, column %2").arg(location.line()).arg(location.column());
}

} // namespace

MessageModel::MessageModel(QObject *parent) : QAbstractListModel(parent) {}

MessageModel::~MessageModel()
{
    qDeleteAll(items);
}

int MessageModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : items.size();
}

int MessageModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

MessageItem *MessageModel::item(const QModelIndex &index) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model() || index.row() >= items.size()
        || index.column() >= ColumnCount)
        return nullptr;
    return items.at(index.row());
}

QVariant MessageModel::data(const QModelIndex &index, int role) const
{
    const MessageItem *message = item(index);
    if (!message)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == ColumnType)
            return QVariant::fromValue(message->type);
        if (index.column() == ColumnMessage)
            return message->text;
        {
            const QString text = locationText(message->location);
            return text.isNull() ? QVariant() : QVariant(text);
        }
    case Qt::DecorationRole:
        if (index.column() == ColumnType)
            return cachedIcon(iconName(message->type));
        break;
    case Qt::ToolTipRole:
        if (index.column() == ColumnType) {
            const QString name = MessageItem::typeName(message->type);
            if (message->time.isNull())
                return tr("%1 message").arg(name);
            return tr("%1 message at time %2")
                    .arg(name, message->time.toString(QStringLiteral("hh:mm:ss.zzz")));
        }
        if (index.column() == ColumnMessage)
            return message->text;
        break;
    case Qt::UserRole:
        if (index.column() == ColumnLocation)
            return QVariant::fromValue(message->location);
        break;
    default:
        break;
    }
    return QVariant();
}

bool MessageModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (index.row() < 0 || index.row() >= items.size())
        return false;
    MessageItem *message = items.at(index.row());
    bool changed = false;
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (index.column() == ColumnType && value.canConvert<MessageItem::MessageTypes>()) {
            message->type = value.value<MessageItem::MessageTypes>();
            changed = true;
        } else if (index.column() == ColumnMessage && value.canConvert<QString>()) {
            message->text = value.toString();
            changed = true;
        } else if (index.column() == ColumnLocation && value.canConvert<QSourceLocation>()) {
            message->location = value.value<QSourceLocation>();
            changed = true;
        }
    } else if (role == TimeRole && index.column() >= 0 && index.column() < ColumnCount
               && value.canConvert<QTime>()) {
        message->time = value.toTime();
        changed = true;
    }
    if (changed)
        emit dataChanged(index, index);
    return changed;
}

QVariant MessageModel::headerData(int section, Qt::Orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case ColumnType:
        return QString();
    case ColumnMessage:
        return tr("Message");
    case ColumnLocation:
        return tr("Location");
    default:
        return QVariant();
    }
}

bool MessageModel::insertRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || count <= 0 || row < 0 || row > items.size())
        return false;
    beginInsertRows(QModelIndex(), row, row + count - 1);
    for (int i = 0; i < count; ++i)
        items.insert(row, new MessageItem);
    endInsertRows();
    return true;
}

bool MessageModel::addMessage(MessageItem::MessageTypes type, const QString &text,
                              const QTime &time, const QSourceLocation &location)
{
    if (!insertRows(rowCount(), 1))
        return false;
    const int row = rowCount() - 1;
    return setData(index(row, ColumnType), QVariant::fromValue(type), Qt::DisplayRole)
           && setData(index(row, ColumnMessage), text, Qt::DisplayRole)
           && setData(index(row, ColumnLocation), QVariant::fromValue(location), Qt::DisplayRole)
           && setData(index(row, ColumnType), time, TimeRole);
}

bool MessageModel::addMessage(MessageItem::MessageTypes type, const QString &text,
                              const QTime &time, int line, int column)
{
    QSourceLocation location;
    location.setLine(line);
    location.setColumn(column);
    return addMessage(type, text, time, location);
}

void MessageModel::clear()
{
    if (items.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, items.size() - 1);
    qDeleteAll(items);
    items.clear();
    endRemoveRows();
}

} // namespace CVReportView
