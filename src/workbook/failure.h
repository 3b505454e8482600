// A failure that says what kind it is, so that it is answered in one form
// wherever it is thrown: a request that cannot be used as sent, a file that
// cannot be read, a request refused in the present state, or a fault of the
// program itself. The message is Spanish and may reach the user.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace recon {

enum class FailureKind : uint8_t {
    client_error,     // the request's fields cannot be used
    unreadable_file,  // the file given cannot be read as a statement or ledger
    refused,          // a valid request that cannot be done now
    internal,         // the program failed
};

struct Failure : std::runtime_error {
    FailureKind kind;
    Failure(FailureKind k, const std::string& message) : std::runtime_error(message), kind(k) {}
};

}  // namespace recon
