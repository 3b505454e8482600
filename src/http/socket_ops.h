// The few socket calls the server makes below Asio (waits that also watch a
// stop signal, sends and reads that never block), in the form each system
// offers: poll(2) and eventfd on Linux, WSAPoll and a loopback datagram
// socket on Windows.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

#include <cerrno>
#include <cstddef>

namespace recon {

#ifdef _WIN32
using SocketHandle = SOCKET;
// Windows reports no half-closed peer in a wait; a zero-byte peek tells.
constexpr short POLL_PEER_CLOSED = 0;
constexpr int SOCKET_WOULD_BLOCK = WSAEWOULDBLOCK;
constexpr int SOCKET_INTERRUPTED = WSAEINTR;
#else
using SocketHandle = int;
constexpr short POLL_PEER_CLOSED = POLLRDHUP;
constexpr int SOCKET_WOULD_BLOCK = EWOULDBLOCK;
constexpr int SOCKET_INTERRUPTED = EINTR;
#endif
inline const SocketHandle NO_SOCKET = static_cast<SocketHandle>(-1);

// The error of the last failed socket call (errno, or WSAGetLastError()).
int socket_error();

// poll(2) over sockets; -1 on failure (socket_error() says why).
int poll_sockets(pollfd* fds, size_t count, int timeout_ms);

// Reads what is there without waiting (peek: leaves it to be read again);
// -1 on failure, 0 at the end of the stream.
long receive_now(SocketHandle s, void* buf, size_t len, bool peek = false);

// Sends from several buffers in order, in one call (a gather write),
// without waiting and without a SIGPIPE when the peer is gone.
struct SendPart {
    const char* data;
    size_t size;
};
long send_parts_now(SocketHandle s, const SendPart* parts, size_t count);

// Makes a connection's socket ready for receive_now/send_parts_now (Windows has no
// per-call "do not wait" flag, so the socket itself stops blocking there).
void prepare_connection_socket(SocketHandle s);

void shutdown_sending(SocketHandle s);
// Ends both directions: a read waiting on the socket returns at once.
void shutdown_both(SocketHandle s);
void close_socket(SocketHandle s);

// A handle that turns readable for good once fired, for waits that must end
// when the server stops. NO_SOCKET when it cannot be made.
SocketHandle make_stop_handle();
void fire_stop_handle(SocketHandle h);

// Ends a blocking accept on the listening socket from another thread: Linux
// shuts the socket down; Windows does not wake an accept that way, so a
// connection to its own port is made instead.
void wake_listener(SocketHandle listener, unsigned short port);

}  // namespace recon
