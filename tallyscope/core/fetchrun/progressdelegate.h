#ifndef CVREPORTVIEW_PROGRESSDELEGATE_H
#define CVREPORTVIEW_PROGRESSDELEGATE_H

#include <QStyledItemDelegate>

namespace CVReportView {

// Paints the task tree's progress column as a progress bar, the time column as a duration and
// the rate column with a unit prefix; every other cell as plain item text.
class ProgressDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ProgressDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    // "250 ms", "0.5 s", "1 weeks, 2 days, 03:04:05"; a single blank for a negative time.
    static QString formatDuration(int milliseconds);
};

} // namespace CVReportView

#endif
