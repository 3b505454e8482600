#include "workbook/unique_names.h"

#include <string_view>
#include <unordered_map>

namespace recon {

void make_unique_names(std::vector<std::string>& names, const std::vector<bool>& placeholder) {
    auto is_placeholder = [&](size_t i) { return i < placeholder.size() && placeholder[i]; };

    std::vector<size_t> order;
    order.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        if (!is_placeholder(i)) order.push_back(i);
    for (size_t i = 0; i < names.size(); ++i)
        if (is_placeholder(i)) order.push_back(i);

    // How often each spelling stands among the names right now, renamed
    // entries included.
    std::unordered_map<std::string, size_t> present;
    for (const auto& n : names) ++present[n];
    // Next suffix number to try for a base name (0: not yet taken).
    std::unordered_map<std::string, size_t> counts;

    for (size_t i : order) {
        const std::string base = names[i];
        std::string col = base;
        size_t cur = counts[base];
        if (cur > 0) {
            while (cur > 0) {
                counts[base] = cur + 1;
                col = base + "." + std::to_string(cur);
                if (present.count(col) && present[col] > 0)
                    ++cur;
                else
                    cur = counts[col];
            }
            --present[base];
            ++present[col];
            names[i] = col;
        }
        counts[col] = cur + 1;
    }
}

}  // namespace recon
