// Session files ("Abrir conciliación…") as arbitrary bytes, through the import
// of an in-memory session: a file is either refused with a Spanish reason
// that leaves the state as it was, or opened into a state whose every view
// can be written (the state, the records, the log). Nothing may crash, hang
// or fail otherwise.
// Seeds from real sessions: when the first corpus directory given to the
// fuzzer is empty, sessions made here from the sample workbooks (loaded,
// matched automatically and by hand, one group undone) are written into it.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "api/api.h"
#include "api/api_session.h"
#include "crear_ejemplos_prueba/samples.h"
#include "session/session_runtime.h"
#include "state/state.h"

namespace fs = std::filesystem;

namespace {

fs::path resources() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "session_import_fuzz";
        fs::create_directories(d);
        if (!fs::exists(d / recon::SAMPLE_LEDGER_NAME)) recon::generate_samples(d);
        return d;
    }();
    return dir;
}

void start_memory_session() {
    recon::close_sessions(recon::SESSION);
    recon::SESSION = recon::SessionRuntime{};
    recon::STATE = recon::AppState{};
    recon::SessionOptions memory;
    memory.memory_only = true;
    recon::start_sessions(recon::SESSION, memory, recon::STATE);
}

void require(bool ok) {
    if (!ok) std::abort();
}

// A session as the program writes it, after the given matching.
std::string real_session(int variant) {
    start_memory_session();
    require(recon::api_load_sample(recon::STATE, resources()).status == 200);
    if (variant >= 1) require(recon::api_auto_reconcile(recon::STATE, recon::Json::object()).status == 200);
    if (variant >= 2) require(recon::api_unmatch(recon::STATE, recon::Json{{"match_id", "M-0002"}}).status == 200);
    if (variant >= 3)
        require(recon::api_manual_match(recon::STATE, recon::Json{{"selected_ids_1", {"A1_2"}},
                                                                  {"selected_ids_2", {"A2_2"}}})
                    .status == 200);
    return recon::session_file_bytes(recon::SESSION, recon::STATE);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::string corpus;
    for (int i = 1; i < *argc; ++i)
        if ((*argv)[i][0] != '-') {
            corpus = (*argv)[i];
            break;
        }
    std::error_code ec;
    if (!corpus.empty() && fs::is_directory(corpus, ec) && fs::is_empty(corpus, ec)) {
        for (int variant = 0; variant < 4; ++variant) {
            std::ofstream out(fs::path(corpus) / ("sesion_" + std::to_string(variant) + ".conciliacion"),
                              std::ios::binary);
            out << real_session(variant);
        }
    }
    start_memory_session();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string before = recon::api_state(recon::STATE).body;
    try {
        recon::open_session_file(recon::SESSION, recon::STATE, std::string(reinterpret_cast<const char*>(data), size),
                                 "prueba.conciliacion");
    } catch (const recon::SessionRefused& e) {
        // Refused: in Spanish, and nothing changed.
        if (std::string(e.what()).find("El archivo «prueba.conciliacion»") != 0) std::abort();
        if (recon::api_state(recon::STATE).body != before) std::abort();
        return 0;
    }
    // Opened: every view of it can be written.
    auto state = nlohmann::json::parse(recon::api_state(recon::STATE).body, nullptr, false);
    if (!state.is_object()) std::abort();
    if (recon::api_records(recon::STATE, "file=1").status != 200) std::abort();
    if (recon::api_log(recon::SESSION, "offset=0&limit=1000").status != 200) std::abort();
    return 0;
}
