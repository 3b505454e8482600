// A request answered by the router within the test's own process, as the
// server hands it over from a connection to localhost.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "http/router.h"

namespace testing_support {

// `body` is sent with POST only.
inline recon::Reply router_call(const recon::ServerConfig& config, std::string_view method, const std::string& target,
                                std::string body = "{}") {
    recon::Request req;
    req.method = std::string(method);
    req.target = target;
    req.headers["host"] = "localhost:5050";
    if (method == "POST") req.body = std::move(body);
    recon::ReconciliationHandler handler{config};
    recon::Response res = handler.handle(req);
    return std::move(res.reply);
}

}  // namespace testing_support
