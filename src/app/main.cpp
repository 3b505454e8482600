/*
 * Passes the command line to run_main and returns its result.
 */
#include "app/server.h"

int main(int argc, char** argv) { return recon::run_main(argc, argv); }
