// Check mode: every call runs in the interpreter and as translated code from the same
// state, and everything the call leaves behind is compared bit for bit.
#include "platform/ia32/layout.h"
#include "platform/ia32/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ia32 {

namespace {

// What a call can change: its arguments, bound objects, the runtime data area (the random
// generator), host state of helpers, and the top of its stack (below the frames of the calls
// it is nested in), where the call's frame is (not compared, only restored so that both
// runs start alike).
constexpr uint32_t kStackKept = 0x10000;
struct Snapshot {
    std::vector<std::vector<double>> args, bound;
    std::vector<uint8_t> data, stack;
    std::string host;
};

std::string describe(const CallResult& a, const CallResult& b) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "interpreter {%d %a %llu %llu '%s'} native {%d %a %llu %llu '%s'}", a.ok, a.value,
                  static_cast<unsigned long long>(a.instructions), static_cast<unsigned long long>(a.x87),
                  a.error.c_str(), b.ok, b.value, static_cast<unsigned long long>(b.instructions),
                  static_cast<unsigned long long>(b.x87), b.error.c_str());
    return buf;
}

}  // namespace

CallResult Machine::call_checked(uint32_t entry, std::span<const CallArg> args) {
    const uint32_t kept = std::min(kStackKept, stack_top_ - kStackBase);
    auto save = [&] {
        Snapshot s;
        for (const CallArg& a : args)
            if (a.kind == CallArg::Kind::Ref || a.kind == CallArg::Kind::Array)
                s.args.emplace_back(a.data, a.data ? a.data + a.count : a.data);
        for (const Object& o : bound_) s.bound.emplace_back(o.data, o.data + o.size / 8);
        s.data.assign(host(kDataBase), host(kDataBase) + kDataSize);
        s.stack.assign(host(stack_top_ - kept), host(stack_top_));
        if (host_state_.save) s.host = host_state_.save();
        return s;
    };
    auto restore = [&](const Snapshot& s) {
        size_t k = 0;
        for (const CallArg& a : args)
            if (a.kind == CallArg::Kind::Ref || a.kind == CallArg::Kind::Array)
                std::copy(s.args[k].begin(), s.args[k].end(), a.data), ++k;
        for (size_t i = 0; i < bound_.size() && i < s.bound.size(); ++i)
            std::copy(s.bound[i].begin(), s.bound[i].end(), bound_[i].data);
        std::memcpy(host(kDataBase), s.data.data(), kDataSize);
        if (kept) std::memcpy(host(stack_top_ - kept), s.stack.data(), kept);
        if (host_state_.restore) host_state_.restore(s.host);
    };
    const Snapshot before = save();
    const uint64_t nested_left = nested_left_;  // both runs of a nested call start with the same budget
    const CallResult a = call_with(entry, args, false);
    Snapshot after_a = save();
    restore(before);
    nested_left_ = nested_left;
    const CallResult b = call_with(entry, args, true);
    Snapshot after_b = save();
    // A stop by the wall clock falls wherever the clock says, not where the code says: the
    // two runs cannot be compared then.
    const std::string out_of_time = time_message();
    if (a.error == out_of_time || b.error == out_of_time) return b;

    std::string diff;
    double av = a.value, bv = b.value;
    if (a.ok != b.ok || std::memcmp(&av, &bv, 8) != 0 || a.error != b.error || a.instructions != b.instructions ||
        a.x87 != b.x87)
        diff += " result";
    auto same = [](const std::vector<std::vector<double>>& x, const std::vector<std::vector<double>>& y) {
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (x[i].size() != y[i].size() || (!x[i].empty() && std::memcmp(x[i].data(), y[i].data(), 8 * x[i].size())))
                return false;
        return true;
    };
    if (!same(after_a.args, after_b.args)) diff += " arguments";
    if (!same(after_a.bound, after_b.bound)) diff += " bound";
    if (after_a.data != after_b.data) diff += " data";
    if (after_a.host != after_b.host) diff += " host-state";
    if (!diff.empty()) {
        ++check_mismatches;
        if (check_report.size() < 4096) {
            char head[64];
            std::snprintf(head, sizeof head, "call at 0x%08X differs in", entry);
            check_report += head + diff + ": " + describe(a, b) + "\n";
        }
    }
    return b;
}

}  // namespace ia32
