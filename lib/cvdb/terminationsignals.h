#ifndef CV_TERMINATIONSIGNALS_H
#define CV_TERMINATIONSIGNALS_H

#include <QList>
#include <QObject>

class QSocketNotifier;

namespace CV {

// Signals that end a program (SIGTERM, SIGINT, ...) as a signal of the event loop, so that the
// program can close its stream and database, end its children and remove its files before it
// ends: the handler only writes the signal's number into a pipe, which the loop reads (nested
// loops included). While the object lives the signals no longer end the program by
// themselves; when the pipe cannot be made they keep their default action. A SIGHUP that is
// ignored when the object is made is left ignored (nohup). One object at a time.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(const QList<int> &signalNumbers, QObject *parent = nullptr);
    ~TerminationSignals() override;

    bool isWatching() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void readPipe();
    void setAction(void (*handler)(int));

    QList<int> m_signalNumbers;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace CV

#endif
