// Process start-up and the local HTTP server.
#pragma once

#include <filesystem>

#include "app/session_runtime.h"
#include "app/handler.h"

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
// saved (see session_runtime.h).
void start_server(bool open_browser = true, unsigned short first_port = PORT, ServerConfig config = {},
                  const SessionOptions& sessions = {});

// The program's entry point: options --no-browser, --port N, --data-dir DIR,
// --memory-only, --idle-timeout S, --upload-time-limit S and --upload-memory-limit MB.
int run_main(int argc, char** argv);

}  // namespace recon
