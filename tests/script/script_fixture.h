// Shared helpers of the script compiler tests (the test session makes the compiler fresh
// before each test).
#pragma once

#include "ir_interpreter.h"
#include "script/compiler.h"
#include "script/ir_format.h"

#include <gtest/gtest.h>

#include <string>

class ScriptTest : public ::testing::Test {
protected:
    // The optimised listing without the constant pool, or the error message.
    static std::string ir_of(const std::string& text) {
        if (!script_compile(text)) return script_error();
        const std::string listing = ir_listing(script_compiler());
        return listing.substr(0, listing.find("constants\n"));
    }
};
