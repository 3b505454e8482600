// GET /api/reference_offers: once both windows are loaded, the column of
// each window that shares clearly more reference numbers with the other
// window than the column mapped as reference (reconciler/reference_evidence.h).
// Read-only; taking an offer is a set_mapping with that "ref_col".
#include <string>

#include "api/api.h"
#include "api/json_writer.h"
#include "reconciler/reference_evidence.h"

namespace recon {

Reply api_reference_offers(const AppState& state) {
    std::string out;
    JsonWriter w(out);
    w.begin_object();
    w.key("success").boolean(true);
    w.key("offers").begin_array();
    const LoadedFile* files[2] = {&state.file1, &state.file2};
    if (files[0]->loaded() && files[1]->loaded()) {
        for (int n = 1; n <= 2; ++n) {
            const CellTable* table = files[n - 1]->df();
            if (!table) continue;
            auto offer = reference_offer(*table, files[n - 1]->mapping, files[2 - n]->records, n);
            if (!offer) continue;
            w.begin_object();
            w.key("file_num").integer(n);
            w.key("column").string(offer->column);
            w.key("shared").integer(static_cast<int64_t>(offer->shared));
            w.key("current");
            if (offer->current.empty()) w.null(); else w.string(offer->current);
            w.key("current_shared").integer(static_cast<int64_t>(offer->current_shared));
            w.key("message").string(offer->message);
            w.end_object();
        }
    }
    w.end_array();
    w.end_object();
    return json_reply(std::move(out));
}

}  // namespace recon
