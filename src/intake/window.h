// The two windows of a reconciliation: the ledger (window 1) and the bank
// statement (window 2).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace recon {

enum class Window : uint8_t { ledger = 0, statement = 1 };

// 1 for the ledger, 2 for the statement: the "file_num" of the wire.
constexpr int window_number(Window w) { return w == Window::ledger ? 1 : 2; }
constexpr int window_index(Window w) { return static_cast<int>(w); }
// The prefix of the window's record ids: "A1" or "A2".
constexpr std::string_view window_prefix(Window w) { return w == Window::ledger ? "A1" : "A2"; }
constexpr Window other_window(Window w) { return w == Window::ledger ? Window::statement : Window::ledger; }

// The window of a 0-based index, or none for any other value.
constexpr std::optional<Window> window_from_index(int index) {
    if (index == 0) return Window::ledger;
    if (index == 1) return Window::statement;
    return std::nullopt;
}

}  // namespace recon
