// Decoder for the IA-32/x87 instruction forms that compiled scripts use. A run of bytes
// is decoded once into a Sequence of Ops that the interpreter dispatches on; anything
// outside the known forms becomes an Invalid op that stops the call when reached.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace ia32 {

enum Reg : uint8_t { EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI, kNoReg = 8 };

enum class OpKind : uint8_t {
    Invalid,  // r: InvalidWhy
    Nop,
    // integer
    MovRI, MovRM, MovMR, MovRR, AluRI, AluRM, AluMI, ShrRI, ImulRRI, PushR, PopR, PushI, Lea,
    Mov16RM, Mov16MR, Alu16RI, Test16RI, Xchg16MR, AndAhI,
    CallR, Ret, Jmp, Jz, Jnz,
    // x87
    FLdConst, FLdSt, FLdM32, FLdM64, FLdM80, FIldM32, FIldM64,
    FStSt, FStpSt, FStM64, FStpM64, FIstM32, FIstpM32, FIstpM64,
    FArithSt0, FArithSti, FArithM32, FArithM64, FArithI32,
    FCom, FComM32, FComM64, FComi, FTst,
    FChs, FAbs, FSqrt, FSin, FCos, F2xm1, FPtan, FPatan, FYl2x, FPrem,
    FFree, FNStswAx, FNStcw, FLdcw,
};

enum class InvalidWhy : uint8_t { Bytes, Ud2, End };
enum class Alu : uint8_t { Add, Or, And, Sub };
// x87 arithmetic: result = a op b, a being the destination register's old value
// (ST(0) for the D8 and memory forms, ST(i) for the DC and DE register forms).
enum class FOp : uint8_t { Add, Mul, Sub, SubR, Div, DivR };
enum class FConst : uint8_t { Zero, One, L2e, Ln2 };

struct MemOperand {
    uint8_t base = kNoReg;
    uint8_t index = kNoReg;
    uint8_t scale = 0;  // shift applied to the index
    int32_t disp = 0;
};

struct Op {
    OpKind kind = OpKind::Invalid;
    uint8_t r = 0;     // register, ST index, constant or reason
    uint8_t r2 = 0;    // second register, Alu/FOp, or pop flag
    uint8_t len = 0;   // bytes
    uint8_t x87 = 0;   // 1 for floating-point instructions
    MemOperand m;
    uint32_t imm = 0;  // immediate, or jump target address
    uint32_t addr = 0;
    int32_t target = -1;  // op index of the jump target in this sequence, -1 if elsewhere
};

struct Sequence {
    uint32_t start = 0;
    std::vector<Op> ops;
    // Op index of the instruction starting at addr, or -1.
    int index_of(uint32_t addr) const;
};

// Decodes from guest address start; bytes points at it and limit bytes may be read.
// Decoding stops after UD2, at invalid bytes or at the limit.
std::shared_ptr<Sequence> decode(const uint8_t* bytes, uint32_t start, uint32_t limit);

}  // namespace ia32
