// corvane: the editor, with an optional project file to open.
#include "app/shell.h"

int main(int argc, char** argv) { return run_corvane(argc, argv); }
