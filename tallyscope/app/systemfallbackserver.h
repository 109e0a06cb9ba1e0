#ifndef CVREPORTVIEW_SYSTEMFALLBACKSERVER_H
#define CVREPORTVIEW_SYSTEMFALLBACKSERVER_H

#include "cvdbserver.h"
#include "fallbackserver.h"

#include <QPointer>

namespace CVReportView {

// A connected system as the template engine's fallback server. It follows the connection it
// was given; once that connection is gone it offers nothing (empty address, version -1).
class SystemFallbackServer : public FallbackServer
{
public:
    void setServer(CVDBServer *server) { m_server = server; }
    CVDBServer *server() const { return m_server; }

    QString address() const override { return m_server ? m_server->address() : QString(); }
    QString username() const override { return m_server ? m_server->username() : QString(); }
    QString password() const override { return m_server ? m_server->password() : QString(); }
    int protocolMajor() const override { return m_server ? m_server->serverMajorVersion() : -1; }
    int protocolMinor() const override { return m_server ? m_server->serverMinorVersion() : -1; }

private:
    QPointer<CVDBServer> m_server;
};

} // namespace CVReportView

#endif
