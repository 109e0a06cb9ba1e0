#ifndef CVREPORTVIEW_FALLBACKSERVER_H
#define CVREPORTVIEW_FALLBACKSERVER_H

#include <QString>

namespace CVReportView {

// What a run takes from the connection of a connected system when a template names no server
// or no protocol version: its address, log-in and protocol version. The connection of the
// systems area implements it; the Template does not own it.
class FallbackServer
{
public:
    virtual ~FallbackServer() = default;

    virtual QString address() const = 0;
    virtual QString username() const = 0;
    virtual QString password() const = 0;
    // -1 and -1 until the connection is complete, then the server's protocol version.
    virtual int protocolMajor() const = 0;
    virtual int protocolMinor() const = 0;
};

} // namespace CVReportView

#endif
