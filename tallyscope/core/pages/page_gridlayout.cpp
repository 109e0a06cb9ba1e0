/*
 * Turns a grid layout element into a QGraphicsGridLayout. Spacing attributes come first. Each
 * columns child configures column properties, and each row child configures its row and places its
 * layoutitem children into cells. Column and row attributes are applied through GridSetting tables
 * of attribute names and setters. A layout item that yields several parsed children gets a nested
 * one-column grid. Unknown alignment or size policy words are logged as errors and replaced by no
 * alignment or Preferred.
 */
#include "page.h"
#include "page_p.h"

#include "template.h"

#include <QGraphicsGridLayout>
#include <QStringList>

#include <functional>

namespace CVReportView {

using namespace PagePrivate;

namespace {

// One attribute of a column or row and how it is applied to the grid's column or row.
struct GridSetting
{
    // Receives the grid, the column or row index and the substituted attribute text.
    typedef std::function<void(QGraphicsGridLayout *, int, const QString &)> Apply;
    const char *name;
    Apply apply;
};

// A value that is present but not a number counts as 0.
GridSetting::Apply length(void (QGraphicsGridLayout::*set)(int, qreal))
{
    // Wraps a qreal setter of the grid so tables can list it next to integer and alignment
    // setters.
    return [set](QGraphicsGridLayout *grid, int index, const QString &value) {
        (grid->*set)(index, value.toDouble());
    };
}

// Integer setter wrapper; text that is not an integer gives 0.
GridSetting::Apply factor(void (QGraphicsGridLayout::*set)(int, int))
{
    return [set](QGraphicsGridLayout *grid, int index, const QString &value) {
        (grid->*set)(index, value.toInt());
    };
}

// The rows or columns a layout item covers. The grid refuses a span below 1 and would then
// draw the cell over the rest of the page: such a span, or one that is not a number, is 1.
int span(Template *tpl, const QDomElement &item, const char *name)
{
    // "3" gives 3; "0", "-2" or "x" read as 0 or below, are logged and give 1.
    const QString text = attribute(tpl, item, name, QStringLiteral("1"));
    const int value = text.toInt();
    if (value >= 1)
        return value;
    tpl->log(Page::tr("Span %1=\"%2\" of element %3 is below 1 and is taken as 1.")
                 .arg(QLatin1String(name), text, item.tagName()),
             Log::Error, item.lineNumber(), item.columnNumber());
    return 1;
}

// Unknown words are reported against the element.
GridSetting::Apply alignment(void (QGraphicsGridLayout::*set)(int, Qt::Alignment), Page *page,
                             const QDomElement &element)
{
    // Captures the page and the column or row element so unknown words are reported against that
    // element.
    return [set, page, element](QGraphicsGridLayout *grid, int index, const QString &value) {
        (grid->*set)(index, page->parseAlignment(value, element));
    };
}

// Applies the settings whose attribute is present, in list order.
void applySettings(const Template *tpl, const QDomElement &element, QGraphicsGridLayout *grid,
                   int index, const QList<GridSetting> &settings)
{
    // List order matters where settings overlap, as the column list shows with its fixed width
    // after the minimum and maximum.
    for (const GridSetting &setting : settings) {
        if (element.hasAttribute(QLatin1String(setting.name)))
            setting.apply(grid, index, attribute(tpl, element, setting.name));
    }
}

// Returns false and leaves *value unchanged when the attribute is absent; present text that is not
// a number stores 0 and returns true.
bool readNumber(const Template *tpl, const QDomElement &element, const char *name,
                double *value)
{
    if (!element.hasAttribute(QLatin1String(name)))
        return false;
    *value = attribute(tpl, element, name).toDouble();
    return true;
}

} // namespace

QGraphicsLayoutItem *Page::parseGridLayout(const QDomNode &element,
                                           const QPersistentModelIndex &task,
                                           QGraphicsItem *parentItem,
                                           QGraphicsLayoutItem *parentLayout)
{
    const QDomElement gridElement = element.toElement();
    pageTemplate->log(tr("Parsing grid layout..."), Log::Verbose, element.lineNumber(), -1);
    // The new grid is owned by parentLayout.
    auto *grid = new QGraphicsGridLayout(parentLayout);
    double value;
    // General spacing is applied before vspacing and hspacing, so either specific one overrides it
    // in its direction.
    if (readNumber(pageTemplate, gridElement, "spacing", &value))
        grid->setSpacing(value);
    if (readNumber(pageTemplate, gridElement, "vspacing", &value))
        grid->setVerticalSpacing(value);
    if (readNumber(pageTemplate, gridElement, "hspacing", &value))
        grid->setHorizontalSpacing(value);

    // Only row children advance the row number; columns children and unknown tags do not.
    int row = 0;
    for (QDomElement child = gridElement.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName().toLower();
        if (tag == QLatin1String("columns"))
            parseColumns(child, grid);
        else if (tag == QLatin1String("row"))
            parseRow(child, parentItem, grid, row++, task);
    }
    return grid;
}

void Page::parseColumns(const QDomElement &columns, QGraphicsGridLayout *grid)
{
    pageTemplate->log(tr("Parsing grid layout columns..."), Log::Verbose, columns.lineNumber(),
                      -1);
    int column = 0;
    for (QDomElement child = columns.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        // Non-column children take no column index.
        if (child.tagName().toLower() != QLatin1String("column"))
            continue;
        // A fixed width, applied after the minimum and maximum, replaces both.
        const QList<GridSetting> settings = {
            { "maxwidth", length(&QGraphicsGridLayout::setColumnMaximumWidth) },
            { "minwidth", length(&QGraphicsGridLayout::setColumnMinimumWidth) },
            { "prefwidth", length(&QGraphicsGridLayout::setColumnPreferredWidth) },
            { "spacing", length(&QGraphicsGridLayout::setColumnSpacing) },
            { "stretch", factor(&QGraphicsGridLayout::setColumnStretchFactor) },
            { "fixedwidth", length(&QGraphicsGridLayout::setColumnFixedWidth) },
            { "align", alignment(&QGraphicsGridLayout::setColumnAlignment, this, child) },
        };
        // The list is rebuilt for each column because its alignment setter captures that column
        // element.
        applySettings(pageTemplate, child, grid, column, settings);
        ++column;
    }
    pageTemplate->log(tr("Done parsing columns"), Log::Verbose, columns.lineNumber(), -1);
}

void Page::parseRow(const QDomElement &rowElement, QGraphicsItem *parentItem,
                    QGraphicsGridLayout *grid, int row, const QPersistentModelIndex &)
{
    pageTemplate->log(tr("Parsing grid layout row %1...").arg(row), Log::Verbose,
                      rowElement.lineNumber(), -1);
    // Applied before the items are placed, so the row's size settings are in place when cells are
    // added.
    const QList<GridSetting> settings = {
        { "align", alignment(&QGraphicsGridLayout::setRowAlignment, this, rowElement) },
        { "fixedheight", length(&QGraphicsGridLayout::setRowFixedHeight) },
        { "maxheight", length(&QGraphicsGridLayout::setRowMaximumHeight) },
        { "minheight", length(&QGraphicsGridLayout::setRowMinimumHeight) },
        { "prefheight", length(&QGraphicsGridLayout::setRowPreferredHeight) },
        { "spacing", length(&QGraphicsGridLayout::setRowSpacing) },
        { "stretch", factor(&QGraphicsGridLayout::setRowStretchFactor) },
    };
    applySettings(pageTemplate, rowElement, grid, row, settings);
    // As it read before the row's items set any variable.
    const QString align = attribute(pageTemplate, rowElement, "align");
    int column = 0;
    for (QDomElement item = rowElement.firstChildElement(); !item.isNull();
         item = item.nextSiblingElement()) {
        if (item.tagName().toLower() != QLatin1String("layoutitem"))
            continue;
        const int line = item.lineNumber();
        const int itemColumn = item.columnNumber();
        pageTemplate->log(tr("Parsing layoutitem %1 in row %2..").arg(column).arg(row),
                          Log::Verbose, line, itemColumn);
        // Spans are read even for an item that later produces nothing.
        const int rowSpan = span(pageTemplate, item, "rowspan");
        const int columnSpan = span(pageTemplate, item, "colspan");

        QList<QGraphicsLayoutItem *> items;
        for (QDomElement child = item.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement()) {
            // Each child is parsed with the task the template associates with it, not the row's.
            const QPersistentModelIndex childTask = pageTemplate->getAssociatedTask(child).second;
            // Children that produce no layout item are dropped.
            if (QGraphicsLayoutItem *produced =
                    parseElement(child, childTask, parentItem, grid, false))
                items.append(produced);
        }
        // A layout item with nothing to show takes no column, so the next item moves left into its
        // place.
        if (items.isEmpty())
            continue;
        // Read again for every item placed, each time reporting what it does not know.
        const Qt::Alignment cellAlignment = parseAlignment(align, rowElement);
        QGraphicsLayoutItem *cell = items.first();
        if (items.size() > 1) {
            // Several items stack vertically in a child grid, one per row, sized by the
            // layoutitem's own size policy attributes.
            auto *stack = new QGraphicsGridLayout(grid);
            stack->setSizePolicy(sizePolicyOf(item, stack->sizePolicy()));
            for (int i = 0; i < items.size(); ++i)
                stack->addItem(items.at(i), i, 0, 1, 1);
            cell = stack;
        }
        grid->addItem(cell, row, column, rowSpan, columnSpan, cellAlignment);
        pageTemplate->log(tr("Adding item to layout, row: %2, col: %3, rowspan: %4, colspan: %5")
                              .arg(row)
                              .arg(column)
                              .arg(rowSpan)
                              .arg(columnSpan),
                          Log::Verbose, line, itemColumn);
        // The next cell starts after this one's span: colspan 2 at column 0 moves the next item to
        // column 2. Row spans from earlier rows are not counted.
        column += columnSpan;
    }
    pageTemplate->log(tr("Done parsing grid layout row"), Log::Verbose, rowElement.lineNumber(),
                      -1);
}

QSizePolicy Page::sizePolicyOf(const QDomElement &element, QSizePolicy policy)
{
    // Each value passes through the template's variable substitution before parsing.
    const QString both = QStringLiteral("sizepolicy");
    const QString horizontal = QStringLiteral("hsizepolicy");
    const QString vertical = QStringLiteral("vsizepolicy");
    // The combined policy is applied first, so sizepolicy="fixed" with hsizepolicy="expanding"
    // gives Expanding horizontally and Fixed vertically.
    if (element.hasAttribute(both)) {
        const QSizePolicy::Policy word =
            parseSizePolicy(pageTemplate->substituteVariables(element.attribute(both)), element);
        policy.setHorizontalPolicy(word);
        policy.setVerticalPolicy(word);
    }
    // An unknown word here still overwrites the incoming policy with Preferred.
    if (element.hasAttribute(horizontal))
        policy.setHorizontalPolicy(parseSizePolicy(
            pageTemplate->substituteVariables(element.attribute(horizontal)), element));
    if (element.hasAttribute(vertical))
        policy.setVerticalPolicy(parseSizePolicy(
            pageTemplate->substituteVariables(element.attribute(vertical)), element));
    return policy;
}

Qt::Alignment Page::parseAlignment(const QString &value, const QDomElement &element)
{
    static const QHash<QString, Qt::Alignment> words = {
        { QStringLiteral("left"), Qt::AlignLeft },
        { QStringLiteral("right"), Qt::AlignRight },
        { QStringLiteral("hcenter"), Qt::AlignHCenter },
        { QStringLiteral("top"), Qt::AlignTop },
        { QStringLiteral("bottom"), Qt::AlignBottom },
        { QStringLiteral("vcenter"), Qt::AlignVCenter },
        { QStringLiteral("center"), Qt::AlignCenter },
    };
    // Starts with no flags. "Left, top" gives AlignLeft with AlignTop. An empty value gives no
    // flags, and "left,,top" skips the empty part.
    Qt::Alignment alignment;
    const QStringList parts = value.toLower().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        // A part of only spaces is not skipped by the split; it trims to an empty word and is
        // logged as unknown.
        const QString word = part.trimmed();
        const auto known = words.constFind(word);
        if (known != words.constEnd()) {
            alignment |= known.value();
        } else {
            pageTemplate->log(tr("Unknown alignment value \"%1\" in element %2 ignored.")
                                  .arg(word, element.tagName()),
                              Log::Error, element.lineNumber(), element.columnNumber());
        }
    }
    return alignment;
}

QSizePolicy::Policy Page::parseSizePolicy(const QString &value, const QDomElement &element)
{
    static const QHash<QString, QSizePolicy::Policy> words = {
        { QStringLiteral("fixed"), QSizePolicy::Fixed },
        { QStringLiteral("minimum"), QSizePolicy::Minimum },
        { QStringLiteral("maximum"), QSizePolicy::Maximum },
        { QStringLiteral("preferred"), QSizePolicy::Preferred },
        { QStringLiteral("expanding"), QSizePolicy::Expanding },
        { QStringLiteral("minimumexpanding"), QSizePolicy::MinimumExpanding },
        { QStringLiteral("ignored"), QSizePolicy::Ignored },
    };
    // Matched after trimming and lowercasing, so " Fixed " is Fixed.
    const QString word = value.trimmed().toLower();
    const auto known = words.constFind(word);
    if (known != words.constEnd())
        return known.value();
    pageTemplate->log(tr("Unknown size policy value \"%1\" in element %2 ignored.")
                          .arg(word, element.tagName()),
                      Log::Error, element.lineNumber(), element.columnNumber());
    // An unknown word is logged against the element and gives Preferred.
    return QSizePolicy::Preferred;
}

} // namespace CVReportView
