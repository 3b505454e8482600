/*
 * Carries out the server's low-level socket calls in two parallel sets, one for Winsock and one
 * for POSIX, with the same signatures, so callers need no platform test of their own. A connection
 * socket goes through prepare_connection_socket first, because on Windows the later reads and
 * sends rely on the mode it sets, while on Linux each call carries its own flag. Failures come
 * back as -1, and socket_error must be read before another call replaces the code. The stop handle
 * works by leaving something unread, so nothing may drain it once it has fired.
 */
#include "http/socket_ops.h"

#include <cerrno>
#include <cstdint>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace recon {

#ifdef _WIN32

int socket_error() { return WSAGetLastError(); }

int poll_sockets(pollfd* fds, size_t count, int timeout_ms) {
    return WSAPoll(fds, static_cast<ULONG>(count), timeout_ms);
}

long receive_now(SocketHandle s, void* buf, size_t len, bool peek) {
    // Winsock takes the length as an int; a larger buffer is capped, so the cast cannot turn
    // negative and the caller just gets a shorter read.
    const int n = len > 0x7fffffff ? 0x7fffffff : static_cast<int>(len);
    return ::recv(s, static_cast<char*>(buf), n, peek ? MSG_PEEK : 0);
}

long send_parts_now(SocketHandle s, const SendPart* parts, size_t count) {
    // One call takes at most eight parts. Later parts are left out without an error, so the
    // returned byte count is what tells the caller how much remains to be sent.
    WSABUF bufs[8];
    DWORD n = 0;
    for (size_t i = 0; i < count && i < 8; ++i) {
        bufs[n].buf = const_cast<char*>(parts[i].data);
        bufs[n].len = parts[i].size > 0x7fffffff ? 0x7fffffff : static_cast<ULONG>(parts[i].size);
        ++n;
    }
    DWORD sent = 0;
    if (::WSASend(s, bufs, n, &sent, 0, nullptr, nullptr) != 0) return -1;
    return static_cast<long>(sent);
}

void prepare_connection_socket(SocketHandle s) {
    u_long on = 1;
    ::ioctlsocket(s, FIONBIO, &on);
}

void shutdown_sending(SocketHandle s) { ::shutdown(s, SD_SEND); }
void shutdown_both(SocketHandle s) { ::shutdown(s, SD_BOTH); }

void close_socket(SocketHandle s) { ::closesocket(s); }

SocketHandle make_stop_handle() {
    // A datagram socket on the loopback: firing sends it one datagram, which
    // is never read, so it stays readable.
    SocketHandle s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return NO_SOCKET;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; fire_stop_handle reads it back with getsockname, so
    // the handle is all that has to be kept.
    addr.sin_port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::closesocket(s);
        return NO_SOCKET;
    }
    return s;
}

void fire_stop_handle(SocketHandle h) {
    sockaddr_in addr{};
    int len = sizeof addr;
    if (::getsockname(h, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
    const char one = 1;
    ::sendto(h, &one, 1, 0, reinterpret_cast<sockaddr*>(&addr), len);
}

void wake_listener(SocketHandle, unsigned short port) {
    SocketHandle s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::closesocket(s);
}

#else

int socket_error() { return errno; }

int poll_sockets(pollfd* fds, size_t count, int timeout_ms) {
    return ::poll(fds, static_cast<nfds_t>(count), timeout_ms);
}

long receive_now(SocketHandle s, void* buf, size_t len, bool peek) {
    return ::recv(s, buf, len, peek ? MSG_PEEK | MSG_DONTWAIT : MSG_DONTWAIT);
}

long send_parts_now(SocketHandle s, const SendPart* parts, size_t count) {
    iovec iov[8];
    size_t n = 0;
    for (size_t i = 0; i < count && i < 8; ++i) iov[n++] = {const_cast<char*>(parts[i].data), parts[i].size};
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = n;
    return ::sendmsg(s, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void prepare_connection_socket(SocketHandle) {}

void shutdown_sending(SocketHandle s) { ::shutdown(s, SHUT_WR); }
void shutdown_both(SocketHandle s) { ::shutdown(s, SHUT_RDWR); }

void close_socket(SocketHandle s) { ::close(s); }

// The counter starts at 0, which is not readable. On failure eventfd returns -1, the same value as
// NO_SOCKET.
SocketHandle make_stop_handle() { return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

void fire_stop_handle(SocketHandle h) {
    // An eventfd write must be eight bytes wide. It adds to the counter, so firing twice leaves 2,
    // still readable.
    uint64_t one = 1;
    (void)!::write(h, &one, sizeof one);
}

void wake_listener(SocketHandle listener, unsigned short) { ::shutdown(listener, SHUT_RDWR); }

#endif

}  // namespace recon
