#ifndef CVREPORTVIEW_MESSAGEWIDGET_H
#define CVREPORTVIEW_MESSAGEWIDGET_H

#include "messageitem.h"
#include "ui_messagewidget.h"

#include <QSourceLocation>
#include <QTime>
#include <QWidget>

class QMenu;

namespace CVReportView {

class FilterableMessageModel;
class MessageModel;

// A messages panel over the shared model: its own type filter (context menu "Verbose",
// "Warning", "Error"; Info is always shown), "Copy to Clipboard" of the selected rows, and
// messageActivated for a row the user activates. The model is not owned.
class MessageWidget : public QWidget, private Ui::MessageWidget
{
    Q_OBJECT

public:
    MessageWidget(MessageModel *model, QWidget *parent = nullptr);

    MessageModel *model() const { return m_model; }

public slots:
    void add(const QString &message,
             CVReportView::MessageItem::MessageTypes type = MessageItem::Verbose,
             const QTime &time = QTime(), const QSourceLocation &location = QSourceLocation());
    void clearMessages();

signals:
    void messageActivated(const CVReportView::MessageItem *message);
    // Declared for listeners that want the panel shown; nothing emits it.
    void autoshow();

private slots:
    void onContextMenu(const QPoint &pos);
    void onCopyMessages();
    void onMessageActivated(const QModelIndex &index);

private:
    // The menu's action data.
    enum MenuAction { ToggleVerbose = 0, ToggleWarning = 1, ToggleError = 2, CopyMessages = 3 };

    void applyMenuAction(QAction *action);

    MessageModel *m_model;
    FilterableMessageModel *m_filterModel;
    QMenu *m_menu;
};

} // namespace CVReportView

#endif
