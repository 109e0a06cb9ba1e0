#ifndef CVREPORTVIEW_PAGE_H
#define CVREPORTVIEW_PAGE_H

#include "cvlinechartgraphicsitem.h"
#include "log.h"
#include "templatepage.h"
#include "templateurl.h"

#include <QBrush>
#include <QColor>
#include <QDomElement>
#include <QDomNode>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPen>
#include <QPersistentModelIndex>
#include <QPointF>
#include <QSizePolicy>
#include <QSourceLocation>
#include <QString>
#include <QVariant>

class CVChartGraphicsItem;
class QGraphicsGridLayout;
class QGraphicsItem;
class QGraphicsLayoutItem;
class QGraphicsWidget;
class QElapsedTimer;
class QKeyEvent;
class QPainter;
class QScriptValue;
class QSqlRecord;
class QTextStream;

namespace CVReportView {

class GraphicsWebView;
class Template;

// One page of a finished report: a scene the size of the paper whose root widget holds a grid
// layout inside the margins. The template engine creates it, sizes it and has it parse its
// page element; every element parser is a member and places its item into that layout.
class Page : public TemplatePage
{
    Q_OBJECT

public:
    // One declared series of a graph or bubble chart element. The chart owns the series; a
    // copy of the record shares the pointer until it is replaced.
    struct DataSet
    {
        QString unit;
        QString x;
        QString y;
        QString volume;
        QString header;
        bool base2 = false;
        CVLineChartGraphicsItem::DataSet *series = nullptr;
    };

    // Declarations of one style sheet block, in order; a later name wins where applied.
    typedef QList<QPair<QString, QString>> StyleProperties;

    explicit Page(Template *tpl, QObject *parent = nullptr);
    ~Page() override;

    // Scene and margins.
    void margins(qreal *left, qreal *right, qreal *top, qreal *bottom) const;
    void setMargins(qreal left, qreal right, qreal top, qreal bottom) override;
    // Reads "margins" (millimetres, top,right,bottom,left) into points; keeps what it lacks.
    static void parseMargins(const QDomElement &element, qreal *left, qreal *right, qreal *top,
                             qreal *bottom);

    // Item to template line, for jump-to-source.
    void registerItem(QGraphicsItem *item, const QDomNode &element);
    int sourceLine(QGraphicsItem *item) const;
    static bool isActivatable(const QGraphicsItem *item);
    QGraphicsItem *activatableItemAt(const QPointF &scenePos) const;
    void renderItem(QPainter *painter, QGraphicsItem *item);
    void settle() override;
    TemplateUrl templateUrl() const;

    QGraphicsWidget *root() const { return rootWidget; }

    // Page parsing and the element dispatcher.
    void parsePage(const QDomNode &page, const QPersistentModelIndex &task) override;
    QGraphicsLayoutItem *parseElement(const QDomNode &element, const QPersistentModelIndex &task,
                                      QGraphicsItem *parentItem, QGraphicsLayoutItem *layout,
                                      bool skipVariables);

    // Element parsers that place an item.
    QGraphicsLayoutItem *parseText(const QDomNode &element, const QPersistentModelIndex &task,
                                   QGraphicsItem *parentItem);
    QGraphicsLayoutItem *parseSpacer(const QDomNode &element, const QPersistentModelIndex &task,
                                     QGraphicsItem *parentItem);
    QGraphicsLayoutItem *parseHeading(const QDomNode &element, QGraphicsItem *parentItem);
    QGraphicsLayoutItem *parseTable(const QDomNode &element, const QPersistentModelIndex &task,
                                    QGraphicsItem *parentItem);
    QGraphicsLayoutItem *parseGridLayout(const QDomNode &element,
                                         const QPersistentModelIndex &task,
                                         QGraphicsItem *parentItem,
                                         QGraphicsLayoutItem *parentLayout);
    QGraphicsLayoutItem *parseQuery(const QDomNode &element, const QPersistentModelIndex &task,
                                    QGraphicsItem *parentItem, QGraphicsLayoutItem *layout);
    QGraphicsLayoutItem *parseBarChart(const QDomNode &element,
                                       const QPersistentModelIndex &task,
                                       QGraphicsItem *parentItem);
    QGraphicsLayoutItem *parsePieChart(const QDomNode &element,
                                       const QPersistentModelIndex &task,
                                       QGraphicsItem *parentItem);
    QGraphicsLayoutItem *parsePercentBarChart(const QDomNode &element,
                                              const QPersistentModelIndex &task,
                                              QGraphicsItem *parentItem);
    QGraphicsLayoutItem *parseGraph(const QDomNode &element, const QPersistentModelIndex &task,
                                    QGraphicsItem *parentItem);
    QGraphicsLayoutItem *parseBubbleChart(const QDomNode &element,
                                          const QPersistentModelIndex &task,
                                          QGraphicsItem *parentItem);

    // Element parsers that compute without drawing.
    void parseVariable(const QDomNode &element);
    void parseJavascript(const QDomNode &element);
    void parseDebug(const QDomNode &element);
    void parseForecast(const QDomElement &element, const QPersistentModelIndex &task);
    void parsePeakAnalysis(const QDomNode &element, const QPersistentModelIndex &task);

    // Grid layout pieces and the shared word lists.
    void parseColumns(const QDomElement &columns, QGraphicsGridLayout *grid);
    void parseRow(const QDomElement &row, QGraphicsItem *parentItem, QGraphicsGridLayout *grid,
                  int rowNumber, const QPersistentModelIndex &task);
    Qt::Alignment parseAlignment(const QString &value, const QDomElement &element);
    QSizePolicy::Policy parseSizePolicy(const QString &value, const QDomElement &element);
    // policy with the element's "sizepolicy", then "hsizepolicy", then "vsizepolicy" applied.
    QSizePolicy sizePolicyOf(const QDomElement &element, QSizePolicy policy);

    // Chart style sheet.
    StyleProperties styleProperties(const QString &selector) const;
    static void parseFontStyle(const StyleProperties &properties, QFont &font, QColor &color);
    static Qt::PenStyle parsePenStyle(const QString &word);
    static void parseChartAreaStyle(const StyleProperties &properties, QBrush &odd, QBrush &even,
                                    QPen &grid, QPen &axis, QPen &subtick);
    static void parseLegendStyle(const StyleProperties &properties, QFont &font, QColor &color,
                                 QPen &border, QBrush &background);
    void applyChartStyle(CVChartGraphicsItem *chart);
    // A script result as a number that must not be negative; errors are logged and give 0.
    double scriptNumber(const QScriptValue &value, int line);
    // An expression of the current row; a failure is logged as "Javascript error in row %1
    // column %2: %3" (row and column counted from 0 here, from 1 in the text).
    QScriptValue evaluateCell(const QString &expression, int row, int column,
                              Log::LogLevel level, int line);

    // Helpers shared by the element parsers.
    // Writes one field (CV::TaskField column) of a task row; nothing for an invalid row.
    void setTaskField(const QPersistentModelIndex &task, int field, const QVariant &value);
    // The element's place in the template as the query error messages carry it (empty URL).
    static QSourceLocation elementLocation(const QDomNode &element);
    // Marks an element's task row "Started" with progress 0 of 1 and starts the timer, and
    // "Done" with progress 1 of 1 and the milliseconds since; nothing for an invalid row.
    void startTask(const QPersistentModelIndex &task, QElapsedTimer *timer);
    void finishTask(const QPersistentModelIndex &task, const QElapsedTimer &timer);
    // Runs the element's SQL attribute (variables substituted, split into statements) at the
    // element's place, then sends the message that its rows are read now.
    void runElementQueries(const QDomNode &element, const char *attributeName,
                           const QString &errorPrefix, const QString &iterating);
    // Sets the script global "result" to the record's values, in column order.
    void setResultRow(const QSqlRecord &record);
    // Moves the current query to its next (first) row and makes that row the script's
    // "result"; false when there is no such row.
    bool nextResultRow();
    bool firstResultRow();

    // Debug dump (Ctrl+D).
    void clearDebugItems();
    void dumpDebugInfo();
    void dumpItem(QGraphicsItem *item, int indent, QTextStream &out);
    void dumpLayoutItem(QGraphicsLayoutItem *item, int indent, QTextStream &out);
    void dumpGridLayout(QGraphicsGridLayout *layout, int indent, QTextStream &out);
    // Where the dump writes; standard output unless a test redirects it (not owned).
    void setDebugOutput(QTextStream *stream) { debugOutput = stream; }

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void keyReleaseEvent(QKeyEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;

private:
    // A chart rebuild still queued, or a layout waiting for its request to run.
    bool hasQueuedWork() const;
    GraphicsWebView *createWebView(QGraphicsItem *parentItem);
    void loadHtml(GraphicsWebView *view, const QString &html);
    QString htmlDocument(const QString &body) const;
    void placeHeaderOrFooter(const QString &fragment, int line, bool header);

    Template *const pageTemplate;
    QGraphicsWidget *rootWidget = nullptr;
    QHash<QGraphicsItem *, int> itemLines;
    QList<QGraphicsItem *> debugItems;
    QTextStream *debugOutput = nullptr;
};

} // namespace CVReportView

#endif
