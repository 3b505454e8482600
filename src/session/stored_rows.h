// Between the state in memory and its stored form: the rows that describe
// records, groups and windows, and the rebuilding of a whole state from a
// stored session (the files are read again with the same readers).
#pragma once

#include <array>
#include <memory>
#include <string>

#include "session/session_store.h"
#include "state/state.h"
#include "workbook/work_limits.h"

namespace recon {

// The original bytes of a loaded window's file and their hash. The bytes
// are shared by the upload, the session and what is written, never copied.
struct WindowSource {
    std::shared_ptr<const std::string> bytes;
    std::string sha256;
};

// Does the record differ from its reset state (so it needs a stored row)?
bool has_match_fields(const MovementRecord& r);
StoredMatch stored_match(int window, size_t position, const MovementRecord& r);
StoredGroup stored_group(const MatchGroup& g);
StoredWindow stored_window(const LoadedFile& f, int window, const WindowSource& source);

// A change that replaces everything stored with the given state.
SessionChange full_state_change(const AppState& state, const std::array<WindowSource, 2>& sources);

// Rebuilds the state; throws std::runtime_error with a Spanish message when a
// stored file no longer reads (within the limits of an upload, each window
// on its own) or its rows do not fit it: groups with repeated or unknown
// ids, a record in two groups, totals that its records do not add up to (the
// totals kept are recomputed from the records). The two windows are read at
// the same time.
AppState rebuild_state(const SessionContents& contents, const WorkLimits& limits = {});

}  // namespace recon
