// The command line and start-up of the program.
#pragma once

namespace recon {

// The program's entry point: options --no-browser, --port N, --data-dir DIR,
// --memory-only, --idle-timeout S, --upload-time-limit S and --upload-memory-limit MB, and
// a session file to offer (a double click on a ".conciliacion").
int run_main(int argc, char** argv);

}  // namespace recon
