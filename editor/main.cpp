/*
 * Hands the command line to editor_main and exits with its result.
 */
#include "editor/startup.hpp"

int main(int argc, char** argv) { return raz::editor_main(argc, argv); }
