#ifndef VERNDAL_GREETING_H
#define VERNDAL_GREETING_H

// The first bytes of every CVDB connection, before any key is exchanged: the server sends the
// greeting, the client answers. Each side proves with them that it speaks this protocol, so the
// client library and cvdb-testserver must use exactly these values.
constexpr unsigned char verndal_greeting[4] = { 'V', 'N', 'D', 0x01 };
constexpr unsigned char verndal_greeting_answer[4] = { 'v', 'n', 'd', 0x01 };

#endif
