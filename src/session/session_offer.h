// A session file offered to the page: the user opened a ".conciliacion"
// from outside it (a double click on the file, the file on the command
// line, a second start handing it to the running program). The page asks
// before opening it; opening it makes every check the page's own "Abrir
// conciliación..." makes. Everything here runs under STATE_LOCK.
#pragma once

#include <cstddef>
#include <string>

#include "session/session_runtime.h"

namespace recon {

// The largest session file that can be offered: its Base64 text must fit in
// one request body when a second start hands it over.
inline constexpr size_t MAX_OFFERED_FILE_BYTES = 160u * 1024u * 1024u;

// Keeps the file for the page, replacing an earlier offer. Throws
// SessionRefused, keeping the earlier offer, when it is too large or cannot
// be a session file.
void offer_session_file(SessionRuntime& s, std::string bytes, const std::string& filename);
// Opens the offered file as a new current session (open_session_file) and
// forgets the offer. Throws SessionRefused when there is none or the file is
// refused; a refused file stays offered, so that the page can tell why and
// the user can let it go.
void open_offered_session_file(SessionRuntime& s, AppState& state);
void dismiss_offered_session_file(SessionRuntime& s);
bool has_offered_session_file(const SessionRuntime& s);

}  // namespace recon
