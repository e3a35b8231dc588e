// Why an operator is not valid, in words for the parameter panel: which input breaks its
// type's input rule and what was expected there.
#pragma once
#include <string>

class Operator;

// "" for a valid operator; otherwise one line such as "input 2 is a mesh; a texture is
// expected", "more than 16 inputs", "no operator named 'x'" or "a Load without its
// target". Reads the links the last relink left.
std::string invalid_reason(const Operator& op);
