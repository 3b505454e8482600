// Limits on the long work done for one request (reading an uploaded file):
// a deadline, and a question whether anyone still waits for the result. A
// WorkLimitsScope sets them for the calling thread; the readers call
// check_work_limits() as they go, which throws a Spanish error once a limit
// is reached. Without a scope the check does nothing.
#pragma once

#include <chrono>
#include <functional>

namespace recon {

struct WorkLimits {
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::chrono::milliseconds allowed{0};  // the time granted, for the message
    std::function<bool()> abandoned;       // true once nobody waits for the result
};

class WorkLimitsScope {
public:
    explicit WorkLimitsScope(WorkLimits limits);
    ~WorkLimitsScope();
    WorkLimitsScope(const WorkLimitsScope&) = delete;
    WorkLimitsScope& operator=(const WorkLimitsScope&) = delete;

private:
    WorkLimits limits_;
    const WorkLimits* outer_;
};

// Throws std::runtime_error when the calling thread's work is past its
// deadline or abandoned. Cheap enough to call once per row or record (one
// read of the clock); the abandonment is asked at most every 100 ms.
void check_work_limits();

}  // namespace recon
