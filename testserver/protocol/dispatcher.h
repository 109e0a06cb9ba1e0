#ifndef CVTESTSERVER_DISPATCHER_H
#define CVTESTSERVER_DISPATCHER_H

namespace CVTestServer {

class Connection;
class TestServer;
struct Frame;

// Answers one received frame: checks what its command needs (CommandNeed) and calls the
// handler the connection's protocol version registered for its type.
void dispatchFrame(TestServer &server, Connection &connection, const Frame &frame);

} // namespace CVTestServer

#endif
