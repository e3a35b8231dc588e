// The script language's built-in functions, one row per name and argument count:
//   SCRIPT_BUILTIN(NAME, opcode, c_name, function, arity, value)
// Scripts call NAME, which compiles to the IR opcode `opcode`. C generated from a script
// copies its text, so a call there reads c_name (NAME in lower case); the player defines
// it as `function` taking `arity` doubles a, b and returning `value`. The two differ only
// for INT, whose c_name is a C++ keyword: the player's build maps int(x) to int_of(x).
// LOG with two arguments compiles to LOGB: the parser picks that row's opcode by the
// count, the player overloads log. The player's values keep the machine's meanings (SGN
// of NaN is -1, UNIT of NaN is 0). The including file defines SCRIPT_BUILTIN, gets one
// expansion per row and undefines it again. Nothing is included here, so that the
// generated code of an export can expand the rows without any other name in scope.
SCRIPT_BUILTIN("ABS", ABS, abs, abs, 1, std::fabs(a))
SCRIPT_BUILTIN("SGN", SGN, sgn, sgn, 1, a > 0 ? 1.0 : a == 0 ? 0.0 : -1.0)
SCRIPT_BUILTIN("UNIT", UNIT, unit, unit, 1, a > 0 ? 1.0 : a == 0 ? 0.5 : 0.0)
SCRIPT_BUILTIN("FLOOR", FLOOR, floor, floor, 1, std::floor(a))
SCRIPT_BUILTIN("CEIL", CEIL, ceil, ceil, 1, std::ceil(a))
SCRIPT_BUILTIN("INT", ROUND0, int, int_of, 1, std::trunc(a))
SCRIPT_BUILTIN("SIN", SIN, sin, sin, 1, std::sin(a))
SCRIPT_BUILTIN("COS", COS, cos, cos, 1, std::cos(a))
SCRIPT_BUILTIN("TAN", TAN, tan, tan, 1, std::tan(a))
SCRIPT_BUILTIN("ASIN", ASIN, asin, asin, 1, std::asin(a))
SCRIPT_BUILTIN("ACOS", ACOS, acos, acos, 1, std::acos(a))
SCRIPT_BUILTIN("ATAN", ATAN, atan, atan, 1, std::atan(a))
SCRIPT_BUILTIN("ATN", ATAN, atn, atn, 1, std::atan(a))
SCRIPT_BUILTIN("SQRT", SQRT, sqrt, sqrt, 1, std::sqrt(a))
SCRIPT_BUILTIN("SQR", SQRT, sqr, sqr, 1, std::sqrt(a))
SCRIPT_BUILTIN("EXP", EXP, exp, exp, 1, std::exp(a))
SCRIPT_BUILTIN("FACT", FACT, fact, fact, 1, script_gamma(a))
SCRIPT_BUILTIN("LOG", LOG, log, log, 1, std::log(a))
SCRIPT_BUILTIN("LOG", LOGB, log, log, 2, std::log(a) / std::log(b))
SCRIPT_BUILTIN("POW", POW, pow, pow, 2, double(script_pow(a, b)))
SCRIPT_BUILTIN("MIN", MIN, min, min, 2, a <= b ? a : b)
SCRIPT_BUILTIN("MAX", MAX, max, max, 2, a > b ? a : b)
SCRIPT_BUILTIN("FMOD", FMOD, fmod, fmod, 2, std::fmod(a, b))
SCRIPT_BUILTIN("ATAN2", ATAN2, atan2, atan2, 2, std::atan2(a, b))
