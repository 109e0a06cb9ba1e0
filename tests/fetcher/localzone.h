#ifndef TESTS_FETCHER_LOCALZONE_H
#define TESTS_FETCHER_LOCALZONE_H

#include <QByteArray>
#include <QtGlobal>

#include <time.h>

// The local time zone of the process and of the programs it starts, for one test; the zone
// before it comes back at its end (an unset TZ stays unset: an empty one would mean UTC).
class LocalZone
{
public:
    explicit LocalZone(const char *zone) : wasSet(qEnvironmentVariableIsSet("TZ")),
                                           previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (wasSet)
            qputenv("TZ", previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

private:
    bool wasSet;
    QByteArray previous;
};

#endif
