// Helpers shared by the compiler's stages (front end, optimiser); not for hosts.
#pragma once

#include "script/compiler.h"

namespace script_detail {

constexpr size_t kInitialInstructions = 1024;  // also the slot arrays and the pool
constexpr size_t kInitialExtra = 256;
constexpr size_t kInitialSymbols = 256;

// Writes the message (cut to 259 characters) into the error text and marks the compile
// as failed. Always returns false, so callers can `return fail(...)`.
bool fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline bool failed() { return script_compiler().slot_count < 0; }

// Appends an instruction; returns false (compile failed) when memory runs out.
bool emit(const IrInstruction& ins);
bool emit(IrOpcode op, IrOperand dest, IrOperand src1 = kNoOperand, IrOperand src2 = kNoOperand,
          uint32_t arg_count = 0);

// Appends a constant to the pool; returns its operand (NoOperand after a failure).
IrOperand add_constant(double value);

// The value of an operation as the optimiser folds it (NEQU0, built-ins and operators).
double fold_operation(IrOpcode op, double a, double b);

// Grows a table by quarters from its initial capacity until `needed` entries fit.
template <class T>
bool reserve_table(std::vector<T>& table, size_t needed, size_t initial);

}  // namespace script_detail
