#ifndef CVREPORTVIEW_TERMINATIONSIGNALS_H
#define CVREPORTVIEW_TERMINATIONSIGNALS_H

#include <QObject>

class QSocketNotifier;

namespace CVReportView {

// SIGTERM and SIGINT as a signal of the event loop, so that the program can end its fetchers
// and remove its files before it ends: the handler only writes the signal's number into a
// pipe, which the loop reads (nested loops included). While the object lives the two signals
// no longer end the program by themselves; when the pipe cannot be made they keep their
// default action.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    bool isWatching() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace CVReportView

#endif
