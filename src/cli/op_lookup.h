// Finding a project's operator by the name given on the command line, and naming an
// operator by its place in the document.
#pragma once
#include <cstdint>
#include <string>

class Operator;
class ParameterBlock;

namespace cli {

// Every command that takes FILE OP reads it here: loads the project and finds OP as the
// export finds names. A ':' name (a leading '.' aside) is the last page's when several
// operators bear it, and a warning on stderr says which one is used; any other name must
// be borne by exactly one operator. Null with a message when the file does not load, no
// operator or more than one bears the name, it is not of `category` (0: any) or it is
// invalid.
Operator* load_operator(const std::string& file, const std::string& name, uint32_t category, std::string& error);

// "P:I" (page index : operator index on that page) of a block's operator, "-" for none.
std::string operator_place(const ParameterBlock* block);

}  // namespace cli
