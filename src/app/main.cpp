/*
 * Hands the command line to run_main and returns its exit status.
 */
#include "app/cli.h"

int main(int argc, char** argv) { return recon::run_main(argc, argv); }
