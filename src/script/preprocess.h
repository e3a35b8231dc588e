// The compiler's first stage; internal to the compiler.
#pragma once

#include "script/ir.h"

#include <cstdint>
#include <string>
#include <string_view>

// Digits, letters and "_".
bool script_is_ident(char c);

// Appends a symbol (the first symbol of a name is the one lookups find).
bool add_symbol(const std::string& name, IrOperand operand, uint32_t size, int32_t arity);

// Copies `text` into `out` without comments and white space (one blank kept between two
// identifier characters), upper-cased; reads the parameter list into the symbol table.
// The body is out[body_start...]. Fails with the compiler's message.
bool script_preprocess(std::string_view text, std::string& out, size_t& body_start);
