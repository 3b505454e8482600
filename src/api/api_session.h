// The session API: saving status and mode, resuming, the list of saved
// sessions, session files and the audit log. The caller holds STATE_LOCK.
#pragma once

#include <string_view>

#include "api/reply.h"
#include "api/request_fields.h"
#include "session/session_runtime.h"

namespace recon {

// GET /api/session: the program's version, mode, where it is kept, whether saving works, the start
// notice, the offer to continue and the session file offered from outside
// the page ("file_offer": {"filename", "size"} or null).
Reply api_session_status(SessionRuntime& s, const AppState& state);
// GET /api/sessions
Reply api_session_list(SessionRuntime& s);
// POST /api/session/continue, /new, /open {"id"}, /delete {"id"},
// /open_file {"filename", "content_b64"}
Reply api_session_continue(SessionRuntime& s);
Reply api_session_new(SessionRuntime& s, AppState& state);
Reply api_session_open(SessionRuntime& s, AppState& state, const Json& body);
Reply api_session_delete(SessionRuntime& s, const Json& body);
Reply api_session_open_file(SessionRuntime& s, AppState& state, const Json& body);
// POST /api/session/offer_file {"filename", "content_b64"}: a second start
// hands over a session file for the page to offer (session/session_offer.h);
// /open_offer opens it, /dismiss_offer lets it go.
Reply api_session_offer_file(SessionRuntime& s, const Json& body);
Reply api_session_open_offer(SessionRuntime& s, AppState& state);
Reply api_session_dismiss_offer(SessionRuntime& s);
// GET /api/session/download: the ".conciliacion" file
// Only for a request that carries the page's download token (?token=...):
// a link on another site cannot make the browser save the file; 403 else.
Reply api_session_download(SessionRuntime& s, const AppState& state, std::string_view query);
// GET /api/log?offset=&limit= and GET /api/log/export (XLSX)
Reply api_log(SessionRuntime& s, std::string_view query);
Reply api_log_export(SessionRuntime& s);

}  // namespace recon
