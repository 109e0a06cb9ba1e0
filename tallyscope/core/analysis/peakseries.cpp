#include "peakseries.h"

#include <QHash>

namespace {

// Walks the series and hands out one entry per run of samples of the same day: the analysis
// is told when a day starts, given each sample, and asked for the day's times at its end.
template <typename Analysis>
QList<PeakEntry> walkDays(const PeakSeries &series, const QString &name, Analysis *analysis)
{
    QList<PeakEntry> entries;
    if (series.size() == 0)
        return entries;
    qint64 day = 0;
    analysis->startDay(day);
    for (int row = 0; row < series.size(); ++row) {
        const qint64 rowDay = series.dayIndex(row);
        if (rowDay != day) {
            entries.append({ name, day, analysis->dayTimestamps() });
            day = rowDay;
            analysis->startDay(day);
        }
        analysis->add(row);
    }
    entries.append({ name, day, analysis->dayTimestamps() });
    return entries;
}

// The window of the last few consecutive samples and the busiest full window seen since the
// best was last cleared. A full window with no volume is never the busiest; of equal ones the
// first stays.
class SlidingWindow
{
public:
    SlidingWindow(const QVector<qint64> &timestamps, const QVector<double> &volumes,
                  int length)
        : timestamps(timestamps), volumes(volumes), length(length)
    {
    }

    void clearWindow()
    {
        count = 0;
        sum = 0;
    }
    void clearBest()
    {
        bestSum = 0;
        bestEnd = -1;
    }
    void add(int row)
    {
        if (count == length) {
            sum -= volumes.at(row - count);
            --count;
        }
        ++count;
        sum += volumes.at(row);
        if (count == length && sum > bestSum) {
            bestSum = sum;
            bestEnd = row;
        }
    }
    QVector<qint64> best() const
    {
        if (bestEnd < 0)
            return {};
        return timestamps.mid(bestEnd - length + 1, length);
    }

private:
    const QVector<qint64> &timestamps;
    const QVector<double> &volumes;
    const int length;
    // The window holds the count samples that end with the last one added.
    int count = 0;
    double sum = 0;
    double bestSum = 0;
    int bestEnd = -1;
};

} // namespace

PeakSeries::PeakSeries(const QVector<qint64> &timestamps, const QVector<double> &volumes)
    : timestamps(timestamps), volumes(volumes)
{
    for (double &volume : this->volumes) {
        if (volume < 0)
            volume = 0;
    }
}

qint64 PeakSeries::samplingInterval() const
{
    return timestamps.size() < 2 ? 0 : timestamps.at(1) - timestamps.at(0);
}

qint64 PeakSeries::dayIndex(int row) const
{
    return (timestamps.at(row) - timestamps.first()) / secondsPerDay;
}

qint64 PeakSeries::timeOfDay(int row) const
{
    return timestamps.at(row) - timestamps.first() - secondsPerDay * dayIndex(row);
}

QList<PeakEntry> PeakSeries::busyHours(const QString &name, int windowLength) const
{
    if (windowLength < 1)
        return {};
    struct Analysis
    {
        SlidingWindow window;
        void startDay(qint64)
        {
            window.clearWindow();
            window.clearBest();
        }
        void add(int row) { window.add(row); }
        QVector<qint64> dayTimestamps() const { return window.best(); }
    } analysis{ SlidingWindow(timestamps, volumes, windowLength) };
    return walkDays(*this, name, &analysis);
}

QList<PeakEntry> PeakSeries::primeTime(const QString &name, qint64 offset,
                                       qint64 duration) const
{
    struct Analysis
    {
        const PeakSeries &series;
        const qint64 offset;
        const qint64 duration;
        QVector<qint64> inPrimeTime;
        void startDay(qint64) { inPrimeTime.clear(); }
        void add(int row)
        {
            const qint64 time = series.timeOfDay(row);
            if (offset <= time && time < offset + duration)
                inPrimeTime << series.timestamps.at(row);
        }
        QVector<qint64> dayTimestamps() const { return inPrimeTime; }
    } analysis{ *this, offset, duration, {} };
    return walkDays(*this, name, &analysis);
}

QList<PeakEntry> PeakSeries::evenHours(const QString &name, qint64 duration,
                                       int windowLength) const
{
    if (duration < 1 || windowLength < 1)
        return {};
    struct Analysis
    {
        const PeakSeries &series;
        const qint64 duration;
        SlidingWindow window;
        // Only the best is per day: a grid window that spans midnight counts for the day in
        // which it is completed.
        void startDay(qint64) { window.clearBest(); }
        void add(int row)
        {
            if ((series.timestamps.at(row) - series.timestamps.first()) % duration == 0)
                window.clearWindow();
            window.add(row);
        }
        QVector<qint64> dayTimestamps() const { return window.best(); }
    } analysis{ *this, duration, SlidingWindow(timestamps, volumes, windowLength) };
    return walkDays(*this, name, &analysis);
}

QList<PeakEntry> PeakSeries::highUsageInterval(const QString &name, double fraction) const
{
    // The day's volume over all its samples, also those of another run of the same day.
    QHash<qint64, long double> dayVolumes;
    for (int row = 0; row < size(); ++row)
        dayVolumes[dayIndex(row)] += volumes.at(row);

    struct Analysis
    {
        const PeakSeries &series;
        const QHash<qint64, long double> &dayVolumes;
        const double fraction;
        long double target = 0;
        int first = 0;
        int end = 0;
        void startDay(qint64 day)
        {
            target = fraction * dayVolumes.value(day);
            first = end;
        }
        void add(int) { ++end; }
        // For each start the shortest run from it that reaches the target ends no earlier than
        // the previous start's, so one pass with two ends finds them all.
        QVector<qint64> dayTimestamps() const
        {
            int bestStart = -1;
            int bestLength = secondsPerDay;
            long double bestSum = 0;
            long double sum = 0;
            int last = first - 1;
            for (int start = first; start < end; ++start) {
                if (last < start) {
                    last = start - 1;
                    sum = 0;
                } else {
                    sum -= series.volumes.at(start - 1);
                }
                while (last < start || (sum < target && last + 1 < end))
                    sum += series.volumes.at(++last);
                if (sum < target)
                    break;
                const int length = last - start + 1;
                if (length < bestLength || (length == bestLength && sum > bestSum)) {
                    bestStart = start;
                    bestLength = length;
                    bestSum = sum;
                }
            }
            if (bestStart < 0)
                return {};
            return series.timestamps.mid(bestStart, bestLength);
        }
    } analysis{ *this, dayVolumes, fraction };
    return walkDays(*this, name, &analysis);
}
