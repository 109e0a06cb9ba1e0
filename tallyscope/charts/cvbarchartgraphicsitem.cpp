#include "cvbarchartgraphicsitem.h"

#include "chartgeometry_p.h"
#include "cvformatvalue.h"

#include <QFontMetrics>
#include <QLocale>

#include <algorithm>
#include <cmath>

CVBarChartGraphicsItem::Bar::Bar(const QString &name, CVBarChartGraphicsItem *chart)
    : chart(chart)
    , name(name)
    , highlighted(false)
{
    if (chart)
        chart->addBar(this);
}

void CVBarChartGraphicsItem::Bar::setValue(int column, double value)
{
    if (column < 0)
        return;
    if (values.size() <= column)
        values.resize(column + 1);
    values[column] = value;
    if (chart)
        chart->updateMaximum(this);
}

double CVBarChartGraphicsItem::Bar::valueAt(int column) const
{
    const double v = values.value(column, 0.0);
    return std::isfinite(v) ? v : 0.0;
}

double CVBarChartGraphicsItem::Bar::sum() const
{
    double total = 0;
    for (int i = 0; i < values.size(); ++i)
        total += valueAt(i);
    return total;
}

CVBarChartGraphicsItem::CVBarChartGraphicsItem(QGraphicsItem *parent)
    : CVChartGraphicsItem(parent)
    , sortColumn(-1)
    , sortAscending(false)
    , sorted(true)
    , base2(false)
    , maxLabel(0)
    , page(-1)
    , valueMaximum(0)
    , hitIndex(-1)
{
    chartType = HorizontalBars;
    scheduleGenerate();
    setCurrentPage(0, true);
}

CVBarChartGraphicsItem::~CVBarChartGraphicsItem()
{
    deleteBars();
}

int CVBarChartGraphicsItem::pageCount() const
{
    const int n = barsPerPage();
    return qMax(1, (barList.size() + n - 1) / n);
}

int CVBarChartGraphicsItem::currentPage() const
{
    return page;
}

int CVBarChartGraphicsItem::itemCount() const
{
    return barList.size();
}

int CVBarChartGraphicsItem::totalItemCount() const
{
    return 0;
}

bool CVBarChartGraphicsItem::isEmpty() const
{
    return barList.isEmpty();
}

QString CVBarChartGraphicsItem::unit() const
{
    return unitText;
}

int CVBarChartGraphicsItem::type() const
{
    return Type;
}

void CVBarChartGraphicsItem::setGeometry(const QRectF &rect)
{
    SimpleLayoutGraphics::setGeometry(rect);
    scheduleGenerate();
}

void CVBarChartGraphicsItem::addBar(Bar *bar)
{
    barList.append(bar);
    for (int i = 0; i < bar->values.size(); ++i)
        valueMaximum = qMax(valueMaximum, bar->valueAt(i));
    sorted = false;
}

void CVBarChartGraphicsItem::updateMaximum(Bar *bar)
{
    if (chartType == StackedBars) {
        const double total = bar->sum();
        if (std::isfinite(total))
            valueMaximum = qMax(valueMaximum, total);
    } else {
        for (int i = 0; i < bar->values.size(); ++i)
            valueMaximum = qMax(valueMaximum, bar->valueAt(i));
    }
    sorted = false;
}

void CVBarChartGraphicsItem::deleteBars()
{
    for (Bar *bar : qAsConst(barList))
        delete bar;
    barList.clear();
}

void CVBarChartGraphicsItem::clearBars()
{
    deleteBars();
    hitIndex = -1;
    sorted = true;
    valueMaximum = 0;
    setCurrentPage(0, true);
}

bool CVBarChartGraphicsItem::lessThan(const Bar *a, const Bar *b) const
{
    if (sortColumn == -2)
        return a->name < b->name;
    // Missing and non-finite values count as 0, so the keys always form a strict order.
    const double va = sortColumn == -1 ? a->sum() : a->valueAt(sortColumn);
    const double vb = sortColumn == -1 ? b->sum() : b->valueAt(sortColumn);
    return sortAscending ? va < vb : va > vb;
}

void CVBarChartGraphicsItem::setCurrentPage(int page, bool regenerate)
{
    const int old = this->page;
    this->page = qMax(0, qMin(page, pageCount() - 1));
    if (regenerate)
        scheduleGenerate();
    if (this->page != old)
        emit currentPageChanged(this->page);
}

void CVBarChartGraphicsItem::generate(bool withLinks)
{
    deleteChildItems();
    if (barList.isEmpty()) {
        showNoDataPlaceholder();
        return;
    }
    const double top = axisMaximum();
    if (!(top >= 0) || !std::isfinite(top)) {
        showNoDataPlaceholder();
        return;
    }
    if (!sorted && sortColumn >= -2) {
        std::stable_sort(barList.begin(), barList.end(),
                         [this](const Bar *a, const Bar *b) { return lessThan(a, b); });
        sorted = true;
        // The highlighted bar keeps its highlight wherever the sort put it.
        hitIndex = -1;
        for (int i = 0; i < barList.size(); ++i) {
            if (barList.at(i)->highlighted)
                hitIndex = i;
        }
    }
    if (chartType == HorizontalBars)
        layoutHorizontal(withLinks);
    else
        layoutVertical(withLinks);
}

void CVBarChartGraphicsItem::resetSearch()
{
    if (hitIndex >= 0 && hitIndex < barList.size()) {
        barList.at(hitIndex)->highlighted = false;
        scheduleGenerate();
    }
    hitIndex = -1;
}

void CVBarChartGraphicsItem::selectHit(int index)
{
    if (hitIndex >= 0 && hitIndex < barList.size())
        barList.at(hitIndex)->highlighted = false;
    barList.at(index)->highlighted = true;
    hitIndex = index;
    setCurrentPage(index / barsPerPage(), true);
    emit notFound(false);
}

void CVBarChartGraphicsItem::findNext(const QString &text)
{
    const int n = barList.size();
    const int h = hitIndex >= 0 && hitIndex < n ? hitIndex : -1;
    const int stop = h;
    int i = h + 1 >= n ? 0 : h + 1;
    for (;;) {
        if (i >= n) {
            if (stop < 0)
                break;
            i = 0;
        }
        if (i == stop)
            break;
        if (barList.at(i)->name.indexOf(text) >= 0) {
            selectHit(i);
            return;
        }
        ++i;
    }
    if (stop >= 0) {
        emit notFound(false);
        return;
    }
    resetSearch();
    emit notFound(true);
}

void CVBarChartGraphicsItem::findPrevious(const QString &text)
{
    const int n = barList.size();
    const int h = hitIndex >= 0 && hitIndex < n ? hitIndex : -1;
    const int stop = h;
    int i = h - 1 < 0 ? n - 1 : h - 1;
    for (;;) {
        if (i < 0) {
            if (stop < 0)
                break;
            i = n - 1;
        }
        if (i == stop)
            break;
        if (barList.at(i)->name.indexOf(text) >= 0) {
            selectHit(i);
            return;
        }
        --i;
    }
    if (stop >= 0) {
        emit notFound(false);
        return;
    }
    resetSearch();
    emit notFound(true);
}

QString CVBarChartGraphicsItem::formatAxisValue(double value) const
{
    const ValueFormatFlags flags = base2 ? NoPrefixBelowUnit | BinaryPrefixes
                                         : ValueFormatFlags(NoPrefixBelowUnit);
    const double scaled = value * cvUnitPrefix(axisMaximum(), flags).scale;
    const QString text = QLocale().toString(scaled, 'f', 1);
    if (scaled < 0.1 && value > 0)
        return QLatin1Char('>') + text;
    return text;
}

double CVBarChartGraphicsItem::niceAxisStep() const
{
    return CVChart::niceStep(qMax(valueMaximum, 1.0) / 4, base2 ? 2.0 : 10.0);
}

double CVBarChartGraphicsItem::axisMaximum() const
{
    const double step = niceAxisStep();
    double top = chartType == StackedBars && unitText == QLatin1String("%")
        ? valueMaximum : std::ceil(valueMaximum * 1.1 / step) * step;
    // A chart of zeros still gets an axis of one step rather than a zero-length one.
    if (top == 0)
        top = step;
    return top;
}

int CVBarChartGraphicsItem::barsPerPage() const
{
    const QRectF r = rect();
    const int lh = QFontMetrics(labelFont).height();
    const int th = QFontMetrics(titleFont).height();
    const int tw = widestTickLabel();
    const LegendMeasures legend = measureLegend(QFontMetrics(legendFont));
    const int framed = legendIsFramed() ? 20 : 0;

    double avail;
    if (chartType == HorizontalBars) {
        avail = r.height() - th - CVChart::rotatedHeight(tw, lh, -45) - 16;
        if (legendPosition == LegendBottom)
            avail -= legend.height + 10 + framed;
    } else {
        avail = r.width() - (tw + th + 20);
        if (legendPosition == LegendRight)
            avail -= legend.entryWidth + 10 + framed;
        else if (legendPosition == LegendBottom)
            avail -= lh;
    }
    // A chart too small for one bar still shows one bar per page, so that paging and search
    // never divide by zero.
    const double count = avail / slotThickness();
    if (!(count >= 1) || !std::isfinite(count))
        return 1;
    return int(qMin(count, 1e6));
}

QString CVBarChartGraphicsItem::elideText(const QString &text, const QFontMetrics &metrics,
                                          int width, ElideMode mode)
{
    return CVChart::elide(text, metrics, width,
                          mode == KeepEnd ? CVChart::KeepEnd : CVChart::KeepStart);
}

QVector<double> CVBarChartGraphicsItem::tickValues() const
{
    return CVChart::boundedTicks(0, axisMaximum(), niceAxisStep());
}

int CVBarChartGraphicsItem::widestTickLabel() const
{
    const QFontMetrics metrics(labelFont);
    int widest = 0;
    for (double v : tickValues())
        widest = qMax(widest, metrics.horizontalAdvance(formatAxisValue(v)));
    return widest;
}

int CVBarChartGraphicsItem::slotsPerBar() const
{
    if (chartType == StackedBars)
        return 3;
    int most = 1;
    for (const Bar *bar : barList)
        most = qMax(most, bar->values.size());
    return most;
}

int CVBarChartGraphicsItem::slotThickness() const
{
    return slotsPerBar() * QFontMetrics(labelFont).height() + 10;
}

bool CVBarChartGraphicsItem::legendIsFramed() const
{
    return CVChart::legendFramed(legendBorderPen, legendBackground);
}

QString CVBarChartGraphicsItem::barValueText(double value) const
{
    QString text = formatAxisValue(value);
    if (text.startsWith(QLatin1Char('>'))) {
        const ValueFormatFlags flags = base2 ? NoPrefixBelowUnit | BinaryPrefixes
                                             : ValueFormatFlags(NoPrefixBelowUnit);
        text += QStringLiteral(" (") + cvFormatValue(value, unitText, value, 1, flags)
            + QLatin1Char(')');
    }
    return text;
}

QString CVBarChartGraphicsItem::barToolTip(const Bar *bar) const
{
    return QStringLiteral("<b>%1</b><br><small>%2</small>")
        .arg(bar->name.toHtmlEscaped(), bar->label.toHtmlEscaped());
}

QList<CVBarChartGraphicsItem::Bar *> CVBarChartGraphicsItem::pageBars() const
{
    const int n = barsPerPage();
    return barList.mid(page * n, n);
}
