#include "workbook/rounding.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace recon {

double round_to(double x, int decimals) {
    if (!std::isfinite(x)) return x;
    // printf rounds the exact binary value correctly (ties to even in the
    // default rounding mode); reading the text back gives the nearest double.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
    return std::strtod(buf, nullptr);
}

}  // namespace recon
