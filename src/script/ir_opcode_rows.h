// The script compiler's opcodes, one row each in opcode-number order:
//   IR_OPCODE(Id, name, precedence)
// name is how compiler messages and `script ir` listings show it ("%%" for the modulo
// operator); precedence is a binary operator's binding level (0 for POW, 1..6 for the
// operators, 255 for every other opcode). The built-in functions that call an opcode are
// rows of script/builtin_rows.h. The including file defines IR_OPCODE, gets one expansion
// per row and undefines it again. Opcode numbers are fixed: the optimiser and the emitter
// test ranges of them.
IR_OPCODE(NUL, "NUL", 255)        // label definition: dest = LabelRef
IR_OPCODE(GOTO, "GOTO", 255)      // jump to src1 (LabelRef)
IR_OPCODE(RETURN, "RETURN", 255)  // return src1
IR_OPCODE(RND, "RND", 255)        // dest = uniform random in [0, 1)
IR_OPCODE(NRND, "NRND", 255)      // dest = normal random
IR_OPCODE(NOP, "NOP", 255)        // plain parentheses (never emitted)
IR_OPCODE(MOV, "MOV", 255)        // dest = src1
IR_OPCODE(NEGMOV, "NEGMOV", 255)  // dest = -src1
IR_OPCODE(NEQU0, "NEQU0", 255)    // dest = src1 != 0 ? 1 : 0
IR_OPCODE(IF0, "IF0", 255)        // jump to src1 if src2 == 0
IR_OPCODE(IF1, "IF1", 255)        // jump to src1 if src2 != 0
// unary built-ins (11..26)
IR_OPCODE(ABS, "ABS", 255)
IR_OPCODE(SGN, "SGN", 255)
IR_OPCODE(UNIT, "UNIT", 255)
IR_OPCODE(FLOOR, "FLOOR", 255)
IR_OPCODE(CEIL, "CEIL", 255)
IR_OPCODE(ROUND0, "ROUND0", 255)
IR_OPCODE(SIN, "SIN", 255)
IR_OPCODE(COS, "COS", 255)
IR_OPCODE(TAN, "TAN", 255)
IR_OPCODE(ASIN, "ASIN", 255)
IR_OPCODE(ACOS, "ACOS", 255)
IR_OPCODE(ATAN, "ATAN", 255)
IR_OPCODE(SQRT, "SQRT", 255)
IR_OPCODE(EXP, "EXP", 255)
IR_OPCODE(FACT, "FACT", 255)
IR_OPCODE(LOG, "LOG", 255)
// binary operators (27..39): * / % + - < <= > >= == != && ||
IR_OPCODE(MUL, "*", 1)
IR_OPCODE(DIV, "/", 1)
IR_OPCODE(MOD, "%%", 1)
IR_OPCODE(ADD, "+", 2)
IR_OPCODE(SUB, "-", 2)
IR_OPCODE(LT, "<", 3)
IR_OPCODE(LE, "<=", 3)
IR_OPCODE(GT, ">", 3)
IR_OPCODE(GE, ">=", 3)
IR_OPCODE(EQ, "==", 4)
IR_OPCODE(NE, "!=", 4)
IR_OPCODE(AND, "&&", 5)
IR_OPCODE(OR, "||", 6)
// binary built-ins (40..45)
IR_OPCODE(POW, "POW", 0)
IR_OPCODE(MIN, "MIN", 255)
IR_OPCODE(MAX, "MAX", 255)
IR_OPCODE(FMOD, "FMOD", 255)
IR_OPCODE(ATAN2, "ATAN2", 255)
IR_OPCODE(LOGB, "LOGB", 255)
IR_OPCODE(PEEK, "PEEK", 255)  // dest = element src2 of array src1 (computed index)
IR_OPCODE(UNUSED47, "UNUSED47", 255)
// element src2 of array src1 =, *=, /=, %=, +=, -= operand 3
IR_OPCODE(POKE, "POKE", 255)
IR_OPCODE(POKETIMES, "POKETIMES", 255)
IR_OPCODE(POKESLASH, "POKESLASH", 255)
IR_OPCODE(POKEPERC, "POKEPERC", 255)
IR_OPCODE(POKEPLUS, "POKEPLUS", 255)
IR_OPCODE(POKEMINUS, "POKEMINUS", 255)
IR_OPCODE(USERFUNC, "USERFUNC", 255)  // dest = call of callee with the sources as arguments
