// Export of a project of 128 pages x 80 operators. The reference is the visit walk that
// finds repeats by searching the visit list from its start (quadratic in the visits); the
// export itself finds them through a hash map. Both produce the same streams.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "export/headless_session.h"
#include "support/put_operator.h"
#include "document/linking.h"
#include "operators/registry.h"
#include "document/page.h"
#include "export/export_streams.h"
#include "export/write_export.h"

namespace {

const HeadlessSession session;  // the layers, for the whole program

constexpr int kPages = 128;
constexpr int kDiamonds = 26;  // 1 + 3 x 26 + 1 = 80 operators per page

// Every page: a Flat (first page) or a Load of the previous page's result, then a chain of
// diamonds (two Blurs on the operator above, an Add on both), then a Blur named ":pageN".
// Every Add's second Blur repeats the Add above it, so the walk meets repeats throughout.
void build_document() {
    document().reset();
    char name[32];
    for (int p = 0; p < kPages; ++p) {
        OperatorPage& page = *add_page();
        if (p == 0) {
            put_operator(page, 513, 0, 0, 8, ":loader");
        } else {
            std::snprintf(name, sizeof name, ":page%d", p - 1);
            put_operator(page, -1, 0, 0, 8, name);
        }
        for (int d = 0; d < kDiamonds; ++d) {
            put_operator(page, 521, 0, 1 + 2 * d, 4);
            put_operator(page, 521, 4, 1 + 2 * d, 4);
            put_operator(page, 514, 0, 2 + 2 * d, 8);
        }
        std::snprintf(name, sizeof name, p == kPages - 1 ? ":root" : ":page%d", p);
        put_operator(page, 521, 0, 1 + 2 * kDiamonds, 4, name);
    }
    relink_document();
}

std::vector<ParameterBlock*> roots() {
    return {find_operator(":loader", nullptr)->get_block(), find_operator(":root", nullptr)->get_block()};
}

void BM_ExportGraph(benchmark::State& state) {
    build_document();
    const std::vector<ParameterBlock*> blocks = roots();
    size_t visits = 0;
    for (auto _ : state) {
        ExportStreams streams;
        streams.find_repeats_by_search = state.range(0) == 0;
        export_graph(streams, blocks);
        visits = streams.visits.size();
        benchmark::DoNotOptimize(streams.bytes.data());
    }
    state.counters["visits"] = static_cast<double>(visits);
    state.SetLabel(state.range(0) == 0 ? "search (reference)" : "hash map");
    document().reset();
}
BENCHMARK(BM_ExportGraph)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole export: recompile, walk, blob, export.inc, test.exp and the raw files.
void BM_WriteExport(benchmark::State& state) {
    build_document();
    char folder[] = "/tmp/corvane-bench-export-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    size_t blob = 0;
    for (auto _ : state) blob = export_intro(folder).summary.blob_bytes;
    state.counters["blob_bytes"] = static_cast<double>(blob);
    std::filesystem::remove_all(folder);
    document().reset();
}
BENCHMARK(BM_WriteExport)->Unit(benchmark::kMillisecond);

}  // namespace
