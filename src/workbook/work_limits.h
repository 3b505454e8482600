// Limits on the long work done for one request (reading an uploaded file):
// a deadline, a question whether anyone still waits for the result, and a
// memory budget. A WorkLimitsScope sets them for the calling thread; the
// readers call check_work_limits() as they go and charge_work_memory() for
// what they keep, which throw a Spanish error once a limit is reached.
// Without a scope neither does anything.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace recon {

struct WorkLimits {
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::chrono::milliseconds allowed{0};  // the time granted, for the message
    std::function<bool()> abandoned;       // true once nobody waits for the result
    uint64_t memory_budget = 0;            // bytes the work may keep; 0: no limit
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
    uint64_t outer_charged_;
};

// Throws std::runtime_error when the calling thread's work is past its
// deadline or abandoned. Cheap enough to call once per row or record (one
// read of the clock); the abandonment is asked at most every 100 ms.
void check_work_limits();

// Counts bytes the calling thread's work keeps (the cells and texts of a
// file as it is read, an estimate that never goes down) and throws
// std::runtime_error once the scope's memory budget would be exceeded.
void charge_work_memory(uint64_t bytes);

}  // namespace recon
