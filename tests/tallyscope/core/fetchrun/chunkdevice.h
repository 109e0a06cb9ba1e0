#ifndef CHUNKDEVICE_H
#define CHUNKDEVICE_H

#include <QByteArray>
#include <QIODevice>

// A pipe-like device for tests: what feed() hands it can be read once, and reading past it
// finds nothing yet rather than an end, as with a process's output still to come.
class ChunkDevice : public QIODevice
{
public:
    ChunkDevice() { open(QIODevice::ReadOnly); }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return pending.size() + QIODevice::bytesAvailable();
    }
    void feed(const QByteArray &data)
    {
        pending += data;
        emit readyRead();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 size = qMin<qint64>(maxSize, pending.size());
        memcpy(data, pending.constData(), size_t(size));
        pending.remove(0, int(size));
        return size;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray pending;
};

#endif
