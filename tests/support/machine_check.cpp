// Linked into every test program: with CORVANE_TEST_MACHINE=check, every script call of
// the program runs in the interpreter and as translated code, and the program fails when
// the two ever leave anything different behind.
#include "platform/ia32/machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

class CheckMachines : public ::testing::Environment {
public:
    void SetUp() override { ia32::machine().engine = ia32::Engine::Check; }
    void TearDown() override {
        EXPECT_EQ(ia32::machine().check_mismatches, 0u) << ia32::machine().check_report;
    }
};

const bool installed = [] {
    const char* mode = std::getenv("CORVANE_TEST_MACHINE");
    if (mode && std::strcmp(mode, "check") == 0) ::testing::AddGlobalTestEnvironment(new CheckMachines);
    return true;
}();

}  // namespace
