// corvane: the editor.
#include "app/shell.h"

int main() { return run_corvane(); }
