#include "messagewidget.h"

#include "cachedicon.h"
#include "filterablemessagemodel.h"
#include "messagemodel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QHeaderView>
#include <QMenu>

namespace CVReportView {

MessageWidget::MessageWidget(MessageModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setupUi(this);

    m_menu = new QMenu(this);
    const struct {
        const char *icon;
        QString text;
        bool checked;
        MenuAction data;
    } toggles[] = {
        { "text.png", tr("Verbose"), false, ToggleVerbose },
        { "warning.png", tr("Warning"), true, ToggleWarning },
        { "error.png", tr("Error"), true, ToggleError },
    };
    for (const auto &toggle : toggles) {
        QAction *action = m_menu->addAction(cachedIcon(QLatin1String(toggle.icon)), toggle.text);
        action->setCheckable(true);
        action->setChecked(toggle.checked);
        action->setData(int(toggle.data));
    }
    m_menu->addSeparator();
    QAction *copy = new QAction(cachedIcon(QStringLiteral("copy.png")), tr("Copy to Clipboard"),
                                m_view);
    copy->setData(int(CopyMessages));
    m_view->addAction(copy);
    m_menu->addAction(copy);

    connect(this, SIGNAL(customContextMenuRequested(QPoint)), this, SLOT(onContextMenu(QPoint)));
    connect(m_view, SIGNAL(activated(QModelIndex)), this, SLOT(onMessageActivated(QModelIndex)));

    m_filterModel = new FilterableMessageModel(this);
    m_filterModel->setSourceModel(m_model);
    m_view->setModel(m_filterModel);

    m_view->setWordWrap(true);
    m_view->setRootIsDecorated(false);
    m_view->setHeaderHidden(true);
    QHeaderView *header = m_view->header();
    header->setSectionResizeMode(MessageModel::ColumnType, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(MessageModel::ColumnMessage, QHeaderView::Stretch);
    header->resizeSection(MessageModel::ColumnLocation, 180);
    header->setSectionResizeMode(MessageModel::ColumnLocation, QHeaderView::ResizeToContents);
    header->setStretchLastSection(false);
}

void MessageWidget::add(const QString &message, MessageItem::MessageTypes type,
                        const QTime &time, const QSourceLocation &location)
{
    m_model->addMessage(type, message, time, location);
}

void MessageWidget::clearMessages()
{
    m_model->clear();
}

void MessageWidget::onContextMenu(const QPoint &)
{
    if (QAction *chosen = m_menu->exec(QCursor::pos()))
        applyMenuAction(chosen);
}

void MessageWidget::applyMenuAction(QAction *action)
{
    switch (action->data().toInt()) {
    case ToggleVerbose:
        m_filterModel->showVerbose = action->isChecked();
        break;
    case ToggleWarning:
        m_filterModel->showWarning = action->isChecked();
        break;
    case ToggleError:
        m_filterModel->showError = action->isChecked();
        break;
    case CopyMessages:
        onCopyMessages();
        return;
    default:
        return;
    }
    m_filterModel->invalidateFilter();
}

void MessageWidget::onCopyMessages()
{
    QString text;
    const QModelIndexList rows = m_view->selectionModel()->selectedRows(MessageModel::ColumnType);
    for (const QModelIndex &row : rows) {
        const QVariant type = row.data();
        const QString name = MessageItem::typeName(
                type.userType() == qMetaTypeId<MessageItem::MessageTypes>()
                        ? type.value<MessageItem::MessageTypes>()
                        : MessageItem::Verbose);
        text += QStringLiteral("%1\t%2\t%3\n")
                        .arg(name, row.sibling(row.row(), MessageModel::ColumnLocation)
                                           .data()
                                           .toString(),
                             row.sibling(row.row(), MessageModel::ColumnMessage).data().toString());
    }
    QApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void MessageWidget::onMessageActivated(const QModelIndex &index)
{
    const QModelIndex source = m_filterModel->mapToSource(index);
    if (!source.isValid())
        return;
    if (const MessageItem *message = m_model->item(source))
        emit messageActivated(message);
}

} // namespace CVReportView
