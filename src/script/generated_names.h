// The names C code generated from scripts gives its functions: the function of script
// number n is "quill_function_" followed by n in (at least) four digits, and an export's
// table of them is "quill_functions". The player's build reads them back from export.inc.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr char kGeneratedFunctionPrefix[] = "quill_function_";
inline constexpr char kGeneratedFunctionTable[] = "quill_functions";

// "quill_function_0003" for 3.
inline std::string generated_function_name(uint32_t number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04u", number);
    return kGeneratedFunctionPrefix + std::string(digits);
}
