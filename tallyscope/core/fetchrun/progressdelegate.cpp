#include "progressdelegate.h"

#include "cvformatvalue.h"
#include "progressstatus.h"
#include "taskfield.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

#include <cmath>
#include <limits>

namespace CVReportView {

namespace {

// 100 * value / span, rounded half up, held at the int range.
int roundedPercent(int value, qint64 span)
{
    const double percent = std::floor(100.0 * double(value) / double(span) + 0.5);
    if (!(percent > std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (percent > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return int(percent);
}

void paintProgress(QPainter *painter, const QStyleOptionViewItem &option,
                   CV::ProgressStatus progress)
{
    if (progress.maximum <= progress.minimum)
        progress.maximum = progress.minimum == std::numeric_limits<int>::max()
                               ? progress.minimum
                               : progress.minimum + 1;
    // The minimum is not subtracted from the value, as in ProgressStatus::fraction.
    const int percent =
        roundedPercent(progress.value, qMax<qint64>(1, qint64(progress.maximum) - progress.minimum));

    QStyleOptionProgressBar bar;
    bar.rect = option.rect;
    bar.minimum = progress.minimum;
    bar.maximum = progress.maximum;
    bar.progress = progress.value;
    bar.text = QString::number(percent) + QLatin1Char('%');
    bar.textAlignment = Qt::AlignCenter;
    bar.textVisible = percent < 100;

    painter->save();
    QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter);
    painter->restore();
}

void paintText(QPainter *painter, const QStyleOptionViewItem &option, const QString &text)
{
    QApplication::style()->drawItemText(painter, option.rect, 0, option.palette, true, text);
}

} // namespace

ProgressDelegate::ProgressDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void ProgressDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const QVariant value = index.data(Qt::DisplayRole);
    bool isInt = false;
    switch (index.column()) {
    case CV::TaskFieldProgress:
        if (value.userType() == qMetaTypeId<CV::ProgressStatus>()) {
            paintProgress(painter, option, value.value<CV::ProgressStatus>());
            return;
        }
        break;
    case CV::TaskFieldTime: {
        const int milliseconds = value.toInt(&isInt);
        if (isInt) {
            paintText(painter, option, formatDuration(milliseconds));
            return;
        }
        break;
    }
    case CV::TaskFieldRate: {
        const int rate = value.toInt(&isInt);
        if (isInt) {
            paintText(painter, option, cvFormatValue(rate, tr("bps"), rate, 0));
            return;
        }
        break;
    }
    default:
        break;
    }
    QStyledItemDelegate::paint(painter, option, index);
}

QString ProgressDelegate::formatDuration(int milliseconds)
{
    if (milliseconds < 0)
        return QStringLiteral(" ");
    if (milliseconds <= 99)
        return tr("%1 ms").arg(milliseconds);
    if (milliseconds <= 999)
        return tr("%1 s").arg(milliseconds / 1000.0, 3, 'g');

    const int seconds = milliseconds / 1000;
    QString text;
    const int weeks = seconds / 604800;
    if (weeks > 0)
        text += QObject::tr("%n weeks", "", weeks);
    const int days = (seconds / 86400) % 7;
    if (days > 0) {
        if (!text.isEmpty())
            text += QLatin1String(", ");
        text += QObject::tr("%n days", "", days);
    }
    if (!text.isEmpty())
        text += QLatin1String(", ");
    text += QStringLiteral("%1:%2:%3")
                .arg((seconds / 3600) % 24, 2, 10, QLatin1Char('0'))
                .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return text.trimmed();
}

} // namespace CVReportView
