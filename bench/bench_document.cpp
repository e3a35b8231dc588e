// Relinking and change propagation against document size. The reference is the cheapest
// whole-document pass there is: touching every operator's block once.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "document/evaluate.h"
#include "export/headless_session.h"
#include "support/put_operator.h"
#include "document/linking.h"
#include "operators/registry.h"
#include "document/page.h"

namespace {

constexpr int kOpsPerPage = 80;

const HeadlessSession session;

// Every page: 10 texture chains of 8 (a generator, then filters), the first chain starting
// with a Load of the previous page's global result.
void build_document(int pages) {
    // Clearing first lets each benchmark rebuild from an empty document, whatever the previous one
    // left.
    document().reset();
    char name[32];
    for (int p = 0; p < pages; ++p) {
        OperatorPage& page = *add_page();
        for (int i = 0; i < kOpsPerPage; ++i) {
            // Operators fill columns of eight: i = 13 gives column 1, row 5, placed at x = 5, y =
            // 5.
            const int column = i / 8, row = i % 8;
            // Page 0 has no previous page, so its first chain starts with a generator like the
            // others.
            if (row == 0 && column == 0 && p > 0) {
                std::snprintf(name, sizeof name, ":page%d", p - 1);
                put_operator(page, -1, 0, 0, 4, name);
            } else if (row == 0) {
                put_operator(page, 513, column * 5, 0);
            } else {
                std::snprintf(name, sizeof name, ":page%d", p);
                // The name goes only on i == 7, the last operator of the first chain, which the
                // next page's first operator refers to as ":pageN".
                put_operator(page, row % 2 ? 521 : 517, column * 5, row, 4, i == 7 ? name : "");
            }
        }
    }
    relink_document();
}

void BM_RelinkDocument(benchmark::State& state) {
    build_document(static_cast<int>(state.range(0)));
    for (auto _ : state) relink_document();
    // Counts operators, not pages: 128 pages give 10,240 items per iteration.
    state.SetItemsProcessed(state.iterations() * state.range(0) * kOpsPerPage);
    document().reset();
}

void BM_InvalidateDocument(benchmark::State& state) {
    build_document(static_cast<int>(state.range(0)));
    for (auto _ : state) invalidate_document();
    state.SetItemsProcessed(state.iterations() * state.range(0) * kOpsPerPage);
    document().reset();
}

void BM_TouchEveryBlock(benchmark::State& state) {
    build_document(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // XOR toggles the mark, so each pass writes every block and two passes leave the flags as
        // they were.
        for (const auto& page : document().pages)
            for (const auto& op : page->operators) op->block.flags ^= BLOCK_MARK;
        // Forces the flag writes to memory so the loop cannot be dropped or merged across
        // iterations.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * kOpsPerPage);
    document().reset();
}

}  // namespace

// Runs with 1, 2, 4 and so on up to 128 pages, eight sizes in all.
BENCHMARK(BM_TouchEveryBlock)->RangeMultiplier(2)->Range(1, 128);
BENCHMARK(BM_RelinkDocument)->RangeMultiplier(2)->Range(1, 128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InvalidateDocument)->Arg(1)->Arg(16)->Arg(128)->Unit(benchmark::kMicrosecond);
