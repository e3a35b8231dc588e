// Finding a project's operator by the name given on the command line, and naming an
// operator by its place in the document.
#pragma once
#include <string>

class Operator;
class ParameterBlock;

namespace cli {

// A ':' name as the program finds it; any other name must be unique in the project.
// Null with a message in error when there is none or more than one.
Operator* find_named(const std::string& name, std::string& error);

// "P:I" (page index : operator index on that page) of a block's operator, "-" for none.
std::string operator_place(const ParameterBlock* block);

}  // namespace cli
