// Undo history: recording one step (one parameter edit) and undoing one, on the showcase
// and on documents of 128 pages, with the bytes each step keeps; and the recovery file's
// write. The reference in the same run is saving the document into memory, which every
// step does once: a step costs that plus finding and keeping the changed bytes.
//   Arg 0: the showcase; 1: 128 pages of the showcase's pages over and over; 2: 128 pages
//   whose grid is full (80 rows of 20 Flats, 1,600 operators a page).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "document/linking.h"
#include "document/page.h"
#include "document/project_file.h"
#include "document/undo_history.h"
#include "export/headless_session.h"
#include "platform/file/atomic_file.h"
#include "platform/file/read_file.h"
#include "support/put_operator.h"

namespace {

const HeadlessSession session;

std::vector<uint8_t> showcase_bytes() {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!read_file::read_all(CORVANE_SHOWCASE, "showcase", kMaxTreeFileBytes, bytes,
                             error))
        std::abort();
    return bytes;
}

void build(int which) {
    document().reset();
    const std::vector<uint8_t> showcase = showcase_bytes();
    if (which < 2) {
        LoadReport report;
        project_load_bytes(showcase.data(), showcase.size(), false, report);
        while (which == 1 && document().pages.size() < kMaxPages)
            project_load_bytes(showcase.data(), showcase.size(), true, report);
    } else {
        for (int p = 0; p < kMaxPages; ++p) {
            OperatorPage& page = *add_page();
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 80; x += 4) put_operator(page, 0x20201, x, y);
        }
        relink_document();
    }
    history_restart();
}

// The operator whose first value the steps change, on the last page.
Operator& edited() {
    for (auto p = document().pages.rbegin(); p != document().pages.rend(); ++p)
        for (const auto& op : (*p)->operators)
            if (op->values && op->descriptors) return *op;
    std::abort();
}

void BM_SaveIntoMemory(benchmark::State& state) {
    build(int(state.range(0)));
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        project_save_bytes(bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["file_bytes"] = double(bytes.size());
}

void BM_RecordStep(benchmark::State& state) {
    build(int(state.range(0)));
    Operator& op = edited();
    for (auto _ : state) {
        ++op.values[0];
        history_record("");
    }
    const UndoHistory& h = document().history;
    state.counters["steps"] = double(h.undo_count());
    state.counters["bytes_per_step"] = double(h.step_bytes()) / double(h.undo_count());
}

// One undo and one redo of a parameter edit each iteration: the document read back in
// place both ways.
void BM_UndoAndRedoStep(benchmark::State& state) {
    build(int(state.range(0)));
    ++edited().values[0];
    history_record("");
    std::string label;
    for (auto _ : state) {
        history_undo(&label);
        history_redo(&label);
    }
}

void BM_WriteRecoveryFile(benchmark::State& state) {
    build(0);
    std::vector<uint8_t> bytes;
    project_save_bytes(bytes);
    char folder[] = "/tmp/bench_undo_XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    const std::string path = std::string(folder) + "/work.opg.autosave";
    std::string error;
    for (auto _ : state)
        if (!atomic_file::write_bytes(path, bytes, error)) std::abort();
    std::remove(path.c_str());
    rmdir(folder);
}

}  // namespace

BENCHMARK(BM_SaveIntoMemory)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordStep)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoAndRedoStep)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRecoveryFile)->Unit(benchmark::kMillisecond);
