// Operating-system specifics: the executable's directory, opening the
// default browser, console signals and ending the process.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

namespace recon {

std::filesystem::path executable_dir();

// Opens the URL in the default browser (xdg-open, started directly without a
// shell). Failures are silent.
void open_in_browser(const std::string& url);

// Blocks SIGINT/SIGTERM in the calling thread (and so in every thread it
// starts afterwards), ignores SIGPIPE, and starts a thread that calls
// `on_signal` with the signal number when one of them arrives.
void install_signal_thread(std::function<void(int)> on_signal);

// Ends the process at once with the given status, after flushing the console.
[[noreturn]] void exit_now(int status);

}  // namespace recon
