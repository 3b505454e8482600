#include "workbook/work_limits.h"

#include <stdexcept>
#include <string>

namespace recon {

namespace {

using Clock = std::chrono::steady_clock;

thread_local const WorkLimits* CURRENT = nullptr;
thread_local Clock::time_point NEXT_ABANDON_CHECK{};

constexpr auto ABANDON_EVERY = std::chrono::milliseconds(100);

}  // namespace

WorkLimitsScope::WorkLimitsScope(WorkLimits limits) : limits_(std::move(limits)), outer_(CURRENT) {
    CURRENT = &limits_;
    NEXT_ABANDON_CHECK = Clock::now() + ABANDON_EVERY;
}

WorkLimitsScope::~WorkLimitsScope() { CURRENT = outer_; }

void check_work_limits() {
    const WorkLimits* limits = CURRENT;
    if (!limits) return;
    const Clock::time_point now = Clock::now();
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
