#ifndef FETCHRUNTEST_H
#define FETCHRUNTEST_H

#include "progressstatus.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace FetchRunTest {

inline CV::ProgressStatus progress(int minimum, int value, int maximum)
{
    CV::ProgressStatus status;
    status.minimum = minimum;
    status.value = value;
    status.maximum = maximum;
    return status;
}

// A progress value as "minimum/value/maximum", any other value as its text.
inline QString describe(const QVariant &value)
{
    if (value.userType() != qMetaTypeId<CV::ProgressStatus>())
        return value.toString();
    const auto p = value.value<CV::ProgressStatus>();
    return QStringLiteral("%1/%2/%3").arg(p.minimum).arg(p.value).arg(p.maximum);
}

// The status and message signals of a fetcher shell or module as lines in the order they
// came: "status 8", "finished 9", "error <id> <text>", "debug <text>", ...
template <class Emitter>
class MessageLines : public QObject
{
public:
    explicit MessageLines(Emitter *emitter)
    {
        connect(emitter, &Emitter::statusChanged, this,
                [this](int status) { lines << QStringLiteral("status %1").arg(status); });
        connect(emitter, &Emitter::finished, this, [this](int status) {
            lines << QStringLiteral("finished %1").arg(status);
            ended = true;
        });
        connect(emitter, &Emitter::verbose, this, textAndId("verbose"));
        connect(emitter, &Emitter::warning, this, textAndId("warning"));
        connect(emitter, &Emitter::error, this, textAndId("error"));
        connect(emitter, &Emitter::errorCritical, this, textAndId("errorCritical"));
        connect(emitter, &Emitter::debugMessage, this,
                [this](const QString &text) { lines << QStringLiteral("debug ") + text; });
    }

    QStringList starting(const QString &prefix) const
    {
        QStringList found;
        for (const QString &line : lines)
            if (line.startsWith(prefix))
                found << line;
        return found;
    }

    QStringList lines;
    bool ended = false;

private:
    auto textAndId(const char *name)
    {
        return [this, name](const QString &text, int id) {
            lines << QStringLiteral("%1 %2 %3").arg(QLatin1String(name)).arg(id).arg(text);
        };
    }
};

} // namespace FetchRunTest

#endif
