// Test programs that build or load documents start with every operator type installed,
// as the programs do at start-up.
#include "operators/registry.h"

namespace {
[[maybe_unused]] const bool installed = (install_operators(), true);
}
