// Socket functions of the fetcher's library revision (IPv4 and IPv6).
#ifndef CV_SOCKET_H
#define CV_SOCKET_H

#include "cv_types.h"

enum { CV_IPADDR_V4 = 0, CV_IPADDR_V6 = 1 };

// An address in host byte order; IPv4 uses the first word.
typedef struct cv_ipaddr {
    u32 type;
    u32 addr[4];
} cv_ipaddr_t;

void cv_socket_nonblock(int fd, bool on);
void cv_socket_tcp_keepalive(int fd, int count, int idle, int interval);
// The accepted descriptor (an IPv4-mapped IPv6 peer is stored as IPv4), or accept's result.
int cv_socket_accept(int fd, cv_ipaddr_t *address, u16 *port);
// A listening TCP socket (address reuse, backlog 100), or -1.
int cv_socket_create_tcp_listen(const cv_ipaddr_t *ip, u16 port);

#endif
