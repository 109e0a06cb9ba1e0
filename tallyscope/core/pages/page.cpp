#include "page.h"

#include "databaseaccess.h"
#include "progressstatus.h"
#include "taskfield.h"
#include "tasktreemodel.h"
#include "template.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGraphicsGridLayout>
#include <QGraphicsWidget>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QScriptEngine>
#include <QScriptValue>
#include <QSqlRecord>
#include <QStringList>

namespace CVReportView {

namespace {

// Points per millimetre as the page margins have always been converted (a little above
// 72 / 25.4).
const qreal pointsPerMillimetre = 2.83465058;

const int lineChartType = 65537;
const int bubbleChartType = 65540;

// A chart that keeps changing its own size must not hold an export for ever.
const int maximumSettleRounds = 50;

// Queued calls (chart rebuilds, the scene's updates) and layout requests; deferred deletes
// and everything else stay for the event loop.
void runQueuedWork(QObject *receiver)
{
    QCoreApplication::sendPostedEvents(receiver, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(receiver, QEvent::LayoutRequest);
}

} // namespace

Page::Page(Template *tpl, QObject *parent)
    : TemplatePage(parent)
    , pageTemplate(tpl)
{
    rootWidget = new QGraphicsWidget;
    rootWidget->setFlag(QGraphicsItem::ItemClipsChildrenToShape, true);
    auto *grid = new QGraphicsGridLayout;
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    rootWidget->setLayout(grid);
    addItem(rootWidget);
    itemLines.insert(nullptr, -1);
    installEventFilter(this);
}

Page::~Page()
{
    // The outlines are top-level items that the scene deletes; only the bookkeeping goes.
    debugItems.clear();
    itemLines.clear();
}

void Page::margins(qreal *left, qreal *right, qreal *top, qreal *bottom) const
{
    const QRectF g = rootWidget->geometry();
    const QRectF s = sceneRect();
    *left = g.x();
    *top = g.y();
    *right = s.width() - (g.x() + g.width());
    *bottom = s.height() - (g.y() + g.height());
}

void Page::setMargins(qreal left, qreal right, qreal top, qreal bottom)
{
    const QRectF s = sceneRect();
    rootWidget->setGeometry(QRectF(left, top, s.width() - right - left,
                                   s.height() - bottom - top));
}

void Page::parseMargins(const QDomElement &element, qreal *left, qreal *right, qreal *top,
                        qreal *bottom)
{
    if (!element.hasAttribute(QStringLiteral("margins")))
        return;
    const QStringList parts = element.attribute(QStringLiteral("margins"))
                                  .split(QLatin1Char(','), Qt::KeepEmptyParts);
    // The CSS shorthand order.
    qreal *const targets[4] = { top, right, bottom, left };
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const double value = parts.at(i).toDouble(&ok);
        if (ok)
            *targets[i] = value * pointsPerMillimetre;
    }
}

void Page::registerItem(QGraphicsItem *item, const QDomNode &element)
{
    itemLines.insert(item, element.lineNumber() - 1);
}

int Page::sourceLine(QGraphicsItem *item) const
{
    return itemLines.value(item, 0);
}

bool Page::isActivatable(const QGraphicsItem *item)
{
    return item && item->type() >= lineChartType && item->type() <= bubbleChartType;
}

QGraphicsItem *Page::activatableItemAt(const QPointF &scenePos) const
{
    for (QGraphicsItem *item = itemAt(scenePos, QTransform()); item;
         item = item->parentItem()) {
        if (isActivatable(item) || item->type() == QGraphicsWidget::Type)
            return item;
    }
    return nullptr;
}

void Page::renderItem(QPainter *painter, QGraphicsItem *item)
{
    // The canvas's export entry names no item.
    if (!item)
        return;
    settle();
    const QRectF area = item->boundingRect().translated(item->pos());
    const QRectF source = rootWidget->mapRectToParent(area);
    render(painter, QRectF(), source, Qt::KeepAspectRatio);
}

void Page::settle()
{
    // Layout requests, the scene's own updates and chart rebuilds wait as posted events; a
    // rebuild or a new geometry may queue more, so this goes round until nothing waits.
    for (int round = 0; round < maximumSettleRounds; ++round) {
        runQueuedWork(this);
        // Rebuilds delete and create items: the receivers are gathered first, and an object
        // that goes meanwhile is skipped.
        QList<QPointer<QObject>> receivers;
        const QList<QGraphicsItem *> all = items();
        for (QGraphicsItem *item : all) {
            if (QGraphicsObject *object = item->toGraphicsObject())
                receivers << object;
            else if (isActivatable(item))
                receivers << static_cast<CVChartGraphicsItem *>(item);
        }
        for (const QPointer<QObject> &receiver : qAsConst(receivers)) {
            if (receiver)
                runQueuedWork(receiver);
        }
        if (!hasQueuedWork())
            return;
    }
}

bool Page::hasQueuedWork() const
{
    const QList<QGraphicsItem *> all = items();
    for (QGraphicsItem *item : all) {
        if (isActivatable(item)) {
            if (static_cast<CVChartGraphicsItem *>(item)->isGeneratePending())
                return true;
        } else if (item->isWidget()) {
            const QGraphicsLayout *layout = static_cast<QGraphicsWidget *>(item)->layout();
            if (layout && !layout->isActivated())
                return true;
        }
    }
    return false;
}

TemplateUrl Page::templateUrl() const
{
    return pageTemplate ? TemplateUrl(pageTemplate->url) : TemplateUrl();
}

bool Page::eventFilter(QObject *watched, QEvent *event)
{
    // The view showing the page zooms on the wheel; the page's items never see it.
    if (event->type() == QEvent::GraphicsSceneWheel)
        return true;
    return QGraphicsScene::eventFilter(watched, event);
}

void Page::drawBackground(QPainter *painter, const QRectF &rect)
{
    painter->fillRect(rect, palette().brush(QPalette::Dark));
    painter->fillRect(rect.intersected(sceneRect()), Qt::white);
}

void Page::setTaskField(const QPersistentModelIndex &task, int field, const QVariant &value)
{
    if (!task.isValid() || !pageTemplate || !pageTemplate->tasks)
        return;
    pageTemplate->tasks->setData(task.sibling(task.row(), field), value, Qt::EditRole);
}

QSourceLocation Page::elementLocation(const QDomNode &element)
{
    return QSourceLocation(QUrl(), element.lineNumber(), element.columnNumber());
}

void Page::startTask(const QPersistentModelIndex &task, QElapsedTimer *timer)
{
    if (!task.isValid())
        return;
    setTaskField(task, CV::TaskFieldProgress,
                 QVariant::fromValue(CV::ProgressStatus{ 0, 0, 1 }));
    setTaskField(task, CV::TaskFieldStatus, pageTemplate->tasks->startedText);
    timer->start();
}

void Page::finishTask(const QPersistentModelIndex &task, const QElapsedTimer &timer)
{
    if (!task.isValid())
        return;
    setTaskField(task, CV::TaskFieldProgress,
                 QVariant::fromValue(CV::ProgressStatus{ 0, 1, 1 }));
    setTaskField(task, CV::TaskFieldTime, int(timer.elapsed()));
    setTaskField(task, CV::TaskFieldStatus, pageTemplate->tasks->doneText);
}

void Page::runElementQueries(const QDomNode &element, const char *attributeName,
                             const QString &errorPrefix, const QString &iterating)
{
    const QString sql = element.toElement().attribute(QLatin1String(attributeName));
    pageTemplate->executeQueries(pageTemplate->splitQueries(sql), errorPrefix,
                                 elementLocation(element));
    pageTemplate->sendMessage(iterating, Log::Verbose, QSourceLocation());
}

bool Page::nextResultRow()
{
    if (!pageTemplate->database->next())
        return false;
    setResultRow(pageTemplate->database->record());
    return true;
}

bool Page::firstResultRow()
{
    if (!pageTemplate->database->first())
        return false;
    setResultRow(pageTemplate->database->record());
    return true;
}

void Page::setResultRow(const QSqlRecord &record)
{
    QScriptEngine *engine = pageTemplate->scriptEngine;
    QScriptValue row = engine->newArray(uint(record.count()));
    for (int i = 0; i < record.count(); ++i)
        row.setProperty(quint32(i), engine->newVariant(record.value(i)),
                        QScriptValue::KeepExistingFlags);
    engine->globalObject().setProperty(QStringLiteral("result"), row,
                                       QScriptValue::KeepExistingFlags);
}

} // namespace CVReportView
