/*
 * Hands the command line to frontend::run and returns its exit status.
 */
#include "frontend/frontend.h"

int main(int argc, char** argv) { return frontend::run(argc, argv); }
