// The RK number encoding shared by .xls (BIFF8/BIFF5) and .xlsb (BIFF12)
// cells: 30 bits of either a signed integer or the top of a double, with a
// flag to divide by 100.
#pragma once

#include <cstdint>
#include <cstring>

namespace recon {

inline double decode_rk(uint32_t rk) {
    double value;
    if (rk & 0x2) {
        value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    if (rk & 0x1) value /= 100.0;
    return value;
}

}  // namespace recon
