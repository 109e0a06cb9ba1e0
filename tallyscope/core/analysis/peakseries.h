#ifndef PEAKSERIES_H
#define PEAKSERIES_H

#include <QList>
#include <QString>
#include <QVector>

// The times of one day that an analysis picked.
struct PeakEntry
{
    QString name;
    qint64 day = 0;
    QVector<qint64> timestamps;
};

// A traffic series of samples in time order, cut into 86400-second days counted from the first
// sample, and the analyses that pick the times of each day that matter most. Each analysis
// walks the samples in order and gives one entry per run of samples of the same day.
class PeakSeries
{
public:
    static const int secondsPerDay = 86400;

    // Negative volumes count as 0.
    PeakSeries(const QVector<qint64> &timestamps, const QVector<double> &volumes);

    int size() const { return timestamps.size(); }
    // The second sample's time less the first's; 0 without a second sample.
    qint64 samplingInterval() const;
    qint64 dayIndex(int row) const;
    qint64 timeOfDay(int row) const;

    // The busiest windowLength consecutive samples of each day.
    QList<PeakEntry> busyHours(const QString &name, int windowLength) const;
    // The samples whose time of day lies in [offset, offset + duration).
    QList<PeakEntry> primeTime(const QString &name, qint64 offset, qint64 duration) const;
    // The busiest window of windowLength samples on the grid of duration seconds from the first
    // sample; a window is counted for the day in which it is completed.
    QList<PeakEntry> evenHours(const QString &name, qint64 duration, int windowLength) const;
    // The shortest run of samples whose volume reaches fraction of the day's volume (of those
    // the one with more volume, then the earliest), of at most 86400 samples.
    QList<PeakEntry> highUsageInterval(const QString &name, double fraction) const;

private:
    QVector<qint64> timestamps;
    QVector<double> volumes;
};

#endif
