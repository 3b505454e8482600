/*
 * Holds at most one session file in SessionRuntime, as bytes and a name, from its offer until it
 * is opened or dismissed. The name doubles as the flag that an offer exists.
 */
#include "session/session_offer.h"

#include <utility>

namespace recon {

void offer_session_file(SessionRuntime& s, std::string bytes, const std::string& filename) {
    if (bytes.size() > MAX_OFFERED_FILE_BYTES)
        throw SessionRefused("El archivo «" + filename + "» es demasiado grande para ser una conciliación guardada (" +
                             std::to_string(bytes.size() >> 20) + " MB; el máximo es " +
                             std::to_string(MAX_OFFERED_FILE_BYTES >> 20) + " MB).");
    check_session_file_header(bytes, filename);
    // An empty name would read as no offer, hence the stand-by text.
    s.offered_name = filename.empty() ? "conciliación" : filename;
    s.offered_bytes = std::move(bytes);
}

void open_offered_session_file(SessionRuntime& s, AppState& state) {
    if (!has_offered_session_file(s)) throw SessionRefused("No hay ninguna conciliación ofrecida para abrir.");
    open_session_file(s, state, s.offered_bytes, s.offered_name);
    dismiss_offered_session_file(s);
}

void dismiss_offered_session_file(SessionRuntime& s) {
    s.offered_name.clear();
    // Swapping with a temporary gives the buffer back; clear() could keep its capacity.
    std::string().swap(s.offered_bytes);
}

bool has_offered_session_file(const SessionRuntime& s) { return !s.offered_name.empty(); }

}  // namespace recon
