// Socket functions of the fetcher's library revision, on the loopback interface.
#include "cvtest_child.h"

#include "cv_init.h"
#include "cv_socket.h"

#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

u16 boundPort(int fd)
{
    struct sockaddr_storage ss;
    socklen_t len = sizeof ss;
    getsockname(fd, reinterpret_cast<struct sockaddr *>(&ss), &len);
    if (ss.ss_family == AF_INET)
        return ntohs(reinterpret_cast<struct sockaddr_in *>(&ss)->sin_port);
    return ntohs(reinterpret_cast<struct sockaddr_in6 *>(&ss)->sin6_port);
}

} // namespace

class tst_cv_socket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(cv_init(0)); }
    void nonblock();
    void nonblockOnClosedDescriptorIsFatal();
    void listenAndAcceptV4();
    void listenAndAcceptV6();
    void keepalive();
    void badAddressTypeIsFatal();
};

void tst_cv_socket::nonblock()
{
    int fds[2];
    QCOMPARE(pipe(fds), 0);
    cv_socket_nonblock(fds[0], true);
    QVERIFY(fcntl(fds[0], F_GETFL) & O_NONBLOCK);
    cv_socket_nonblock(fds[0], false);
    QVERIFY(!(fcntl(fds[0], F_GETFL) & O_NONBLOCK));
    close(fds[0]);
    close(fds[1]);
}

void tst_cv_socket::nonblockOnClosedDescriptorIsFatal()
{
    const CvChildResult r = cvRunInChild([] {
        cv_log_set_stderr_level(CV_LOG_CRITICAL);
        cv_socket_nonblock(987, true);
    });
    QVERIFY(r.abortedBySignal());
    QVERIFY2(r.errLines().value(0).contains(
                 "/cv_socket_nonblock(): val < 0  Error getting flags for filedescriptor 987 (errno=9)"),
             r.err.constData());
}

void tst_cv_socket::listenAndAcceptV4()
{
    cv_ipaddr_t any = {CV_IPADDR_V4, {INADDR_LOOPBACK, 0, 0, 0}};
    const int listener = cv_socket_create_tcp_listen(&any, 0);
    QVERIFY(listener >= 0);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(boundPort(listener));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(client, reinterpret_cast<struct sockaddr *>(&to), sizeof to), 0);
    cv_ipaddr_t peer;
    u16 port = 0;
    const int accepted = cv_socket_accept(listener, &peer, &port);
    QVERIFY(accepted >= 0);
    QCOMPARE(peer.type, u32(CV_IPADDR_V4));
    QCOMPARE(peer.addr[0], u32(INADDR_LOOPBACK));
    QVERIFY(port != 0);
    close(accepted);
    close(client);
    close(listener);
}

void tst_cv_socket::listenAndAcceptV6()
{
    cv_ipaddr_t loop6 = {CV_IPADDR_V6, {0, 0, 0, 1}};
    const int listener = cv_socket_create_tcp_listen(&loop6, 0);
    if (listener < 0)
        QSKIP("no IPv6 loopback here");
    const int client = socket(AF_INET6, SOCK_STREAM, 0);
    struct sockaddr_in6 to = {};
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(boundPort(listener));
    to.sin6_addr = in6addr_loopback;
    QCOMPARE(::connect(client, reinterpret_cast<struct sockaddr *>(&to), sizeof to), 0);
    cv_ipaddr_t peer;
    u16 port = 0;
    const int accepted = cv_socket_accept(listener, &peer, &port);
    QVERIFY(accepted >= 0);
    QCOMPARE(peer.type, u32(CV_IPADDR_V6));
    QCOMPARE(peer.addr[3], u32(1));
    close(accepted);
    close(client);
    close(listener);
}

void tst_cv_socket::keepalive()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    cv_socket_tcp_keepalive(fd, 3, 60, 10);
    int on = 0;
    socklen_t len = sizeof on;
    getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &len);
    QCOMPARE(on, 1);
    close(fd);
}

void tst_cv_socket::badAddressTypeIsFatal()
{
    const CvChildResult r = cvRunInChild([] {
        cv_log_set_stderr_level(CV_LOG_CRITICAL);
        cv_ipaddr_t bad = {7, {0, 0, 0, 0}};
        cv_socket_create_tcp_listen(&bad, 0);
    });
    QVERIFY(r.abortedBySignal());
    QVERIFY2(r.errLines().value(0).contains("/cv_socket_create_tcp_listen(): ip->type != CV_IPADDR_V6  "),
             r.err.constData());
}

QTEST_APPLESS_MAIN(tst_cv_socket)
#include "tst_cv_socket.moc"
