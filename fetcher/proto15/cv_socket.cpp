#include "cv_socket.h"

#include "cv_bug.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

void cv_socket_nonblock(int fd, bool on)
{
    const int val = fcntl(fd, F_GETFL);
    CV_BUG_ON(val < 0, "Error getting flags for filedescriptor %d (errno=%d)", fd, errno);
    const int flags = on ? (val | O_NONBLOCK) : (val & ~O_NONBLOCK);
    const int r = fcntl(fd, F_SETFL, flags);
    CV_BUG_ON(r != 0, "Error setting flags %x for filedescriptor %d (errno=%d)", (unsigned)flags,
              fd, errno);
}

void cv_socket_tcp_keepalive(int fd, int count, int idle, int interval)
{
    const int on = 1;
    int r = setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    CV_BUG_ON(r != 0);
    r = setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    CV_BUG_ON(r != 0);
    r = setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    CV_BUG_ON(r != 0);
    r = setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    CV_BUG_ON(r != 0);
}

int cv_socket_accept(int fd, cv_ipaddr_t *address, u16 *port)
{
    struct sockaddr_storage ss;
    socklen_t socklen = sizeof ss;
    const int r = accept(fd, reinterpret_cast<struct sockaddr *>(&ss), &socklen);
    if (r < 0)
        return r;
    memset(address, 0, sizeof *address);
    if (ss.ss_family == AF_INET) {
        CV_BUG_ON(socklen < sizeof (struct sockaddr_in));
        const struct sockaddr_in *sin = reinterpret_cast<const struct sockaddr_in *>(&ss);
        address->type = CV_IPADDR_V4;
        address->addr[0] = ntohl(sin->sin_addr.s_addr);
        *port = ntohs(sin->sin_port);
    } else if (ss.ss_family == AF_INET6) {
        CV_BUG_ON(socklen < sizeof (struct sockaddr_in6));
        const struct sockaddr_in6 *sin6 = reinterpret_cast<const struct sockaddr_in6 *>(&ss);
        u32 words[4];
        memcpy(words, &sin6->sin6_addr, sizeof words);
        if (IN6_IS_ADDR_V4MAPPED(&sin6->sin6_addr)) {
            address->type = CV_IPADDR_V4;
            address->addr[0] = ntohl(words[3]);
        } else {
            address->type = CV_IPADDR_V6;
            for (int i = 0; i < 4; ++i)
                address->addr[i] = ntohl(words[i]);
        }
        *port = ntohs(sin6->sin6_port);
    } else {
        CV_BUG("Unknown AF");
    }
    return r;
}

int cv_socket_create_tcp_listen(const cv_ipaddr_t *ip, u16 port)
{
    if (ip->type != CV_IPADDR_V4)
        CV_BUG_ON(ip->type != CV_IPADDR_V6);
    struct sockaddr_storage ss;
    memset(&ss, 0, sizeof ss);
    socklen_t len;
    if (ip->type == CV_IPADDR_V4) {
        struct sockaddr_in *sin = reinterpret_cast<struct sockaddr_in *>(&ss);
        sin->sin_family = AF_INET;
        sin->sin_addr.s_addr = htonl(ip->addr[0]);
        sin->sin_port = htons(port);
        len = sizeof *sin;
    } else {
        struct sockaddr_in6 *sin6 = reinterpret_cast<struct sockaddr_in6 *>(&ss);
        sin6->sin6_family = AF_INET6;
        u32 words[4];
        for (int i = 0; i < 4; ++i)
            words[i] = htonl(ip->addr[i]);
        memcpy(&sin6->sin6_addr, words, sizeof words);
        sin6->sin6_port = htons(port);
        len = sizeof *sin6;
    }
    const int fd = socket(ss.ss_family, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || bind(fd, reinterpret_cast<struct sockaddr *>(&ss), len) != 0 || listen(fd, 100) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}
