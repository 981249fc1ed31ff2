// The editor's program: hands over to the program entry.
#include "app/main/ProgramMain.h"

int main(int argc, char** argv) { return ProgramMain(argc, argv); }
