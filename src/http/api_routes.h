// The API's routes and what each may touch. A route that reads is given the
// state as const; a route that changes the state answers an ActionReply,
// whose record the router saves; the session's own commands (new, open,
// delete, ...) save through the session itself; the upload is read without
// the state and stored with it. A handler that changes the state can only
// be registered with its record.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "api/action_reply.h"
#include "api/request_fields.h"
#include "session/session_runtime.h"
#include "state/state.h"

namespace recon {

struct ServerConfig;

struct ReadRoute {
    Reply (*fn)(const AppState& state, const Json& body, std::string_view query);
};
struct ChangeRoute {
    ActionReply (*fn)(const ServerConfig& config, AppState& state, const Json& body);
};
struct SessionRoute {
    Reply (*fn)(SessionRuntime& session, AppState& state, const Json& body, std::string_view query);
};
struct UploadRoute {};

struct ApiRoute {
    std::string_view method;  // "GET" or "POST"
    std::string_view path;
    std::variant<ReadRoute, ChangeRoute, SessionRoute, UploadRoute> handler;
    bool json_errors = true;  // false: a refused request answers an HTML error page (downloads)
};

std::span<const ApiRoute> api_routes();
const ApiRoute* find_api_route(std::string_view method, std::string_view path);

}  // namespace recon
