// The local HTTP server: the port scan, the banner and the accept loop.
#pragma once

#include <filesystem>
#include <optional>

#include "http/hand_over.h"
#include "session/session_runtime.h"
#include "http/router.h"

namespace recon {

inline constexpr unsigned short PORT = 5050;
inline constexpr int PORT_RANGE = 20;

// True when another instance answers GET /api/state with 200 on the port
// within 0.8 s.
bool check_existing_instance(unsigned short port = PORT);

// Probes for a running instance, binds the first free port of the range,
// prints the banner, opens the browser and serves until interrupted.
// `first_port` is the first port scanned and the port probed.
// `config` gives the resource directory (empty: the executable's) and the
// time limits; its port is set by the scan. `sessions` says where the work is
// saved (see session_runtime.h). `file`, a session file named on the command
// line, is offered by the page (session/session_offer.h): this program's, or
// the running one's when there is one.
void start_server(bool open_browser = true, unsigned short first_port = PORT, ServerConfig config = {},
                  const SessionOptions& sessions = {}, std::optional<CommandLineFile> file = std::nullopt);

// Ctrl+C, SIGTERM and their Windows counterparts stop the server (or end
// the process at once before it listens).
void stop_on_interrupt();

}  // namespace recon
