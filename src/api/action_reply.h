// What a state-changing handler answers: its reply and, when it changed the
// state, the record of what it did. The router saves the record; a handler
// that changes the state cannot answer without one.
#pragma once

#include <optional>
#include <utility>

#include "api/reply.h"
#include "session/action_record.h"

namespace recon {

struct ActionReply {
    Reply reply;
    std::optional<ActionRecord> record;  // none: the request was refused and nothing changed
};

inline ActionReply action_done(Reply reply, ActionRecord record) {
    return ActionReply{std::move(reply), std::move(record)};
}

// A refusal: an error reply, the state as it was.
inline ActionReply action_refused(Reply reply) { return ActionReply{std::move(reply), std::nullopt}; }

}  // namespace recon
