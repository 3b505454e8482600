/*
 * Keeps the limits of the running work in thread-local variables, so readers can check them
 * without being passed anything. A scope installs its limits on construction and puts back the
 * outer ones on destruction, which lets scopes nest as long as they end in reverse order on the
 * thread that made them. The two checking functions look at the innermost scope and report a limit
 * by throwing.
 */
#include "workbook/work_limits.h"

#include <stdexcept>
#include <string>

#ifdef __linux__
#include <time.h>
#endif

namespace recon {

namespace {

using Clock = std::chrono::steady_clock;

thread_local const WorkLimits* CURRENT = nullptr;
thread_local Clock::time_point NEXT_ABANDON_CHECK{};
thread_local uint64_t CHARGED = 0;

constexpr auto ABANDON_EVERY = std::chrono::milliseconds(100);

// The steady clock as of the last timer tick (a few milliseconds at most
// behind it) where the system keeps one: several times cheaper to read, and
// the limits are counted in tenths of a second and more.
Clock::time_point coarse_now() {
#ifdef __linux__
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) == 0)
        return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(ts.tv_sec) +
                                                                             std::chrono::nanoseconds(ts.tv_nsec)));
#endif
    return Clock::now();
}

}  // namespace

WorkLimitsScope::WorkLimitsScope(WorkLimits limits)
    : limits_(std::move(limits)), outer_(CURRENT), outer_charged_(CHARGED) {
    // Points at the member, not the parameter, so the pointer stays valid as long as the scope
    // lives. The initializer list has already saved the outer values by now.
    CURRENT = &limits_;
    CHARGED = 0;
    NEXT_ABANDON_CHECK = Clock::now() + ABANDON_EVERY;
}

WorkLimitsScope::~WorkLimitsScope() {
    CURRENT = outer_;
    CHARGED = outer_charged_;
}

void charge_work_memory(uint64_t bytes) {
    const WorkLimits* limits = CURRENT;
    if (!limits || limits->memory_budget == 0) return;
    CHARGED += bytes;
    // Reaching the budget exactly is still allowed. The shift turns bytes into units of 1,048,576,
    // so 536870912 is shown as 512.
    if (CHARGED > limits->memory_budget)
        throw std::runtime_error("el archivo necesita más memoria de la permitida para leerlo (más de " +
                                 std::to_string(limits->memory_budget >> 20) +
                                 " MB); quite las hojas o las celdas que no hacen falta, o divídalo en archivos "
                                 "más chicos.");
}

void check_work_limits() {
    const WorkLimits* limits = CURRENT;
    if (!limits) return;
    const Clock::time_point now = coarse_now();
    if (now >= limits->deadline) {
        const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(limits->allowed).count();
        throw std::runtime_error("la lectura del archivo superó el tiempo máximo de " + std::to_string(seconds) +
                                 " segundos; el archivo es demasiado grande o complejo para procesarlo.");
    }
    if (limits->abandoned && now >= NEXT_ABANDON_CHECK) {
        NEXT_ABANDON_CHECK = now + ABANDON_EVERY;
        if (limits->abandoned()) throw std::runtime_error("la carga se canceló: el navegador cerró la conexión.");
    }
}

}  // namespace recon
