// Loading the project named on the command line.
#pragma once
#include <string>

namespace cli {

// Loads FILE into the document; an error text when it cannot be read or is no project.
std::string load_project(const std::string& path);

}  // namespace cli
