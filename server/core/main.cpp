/*
 * Passes the command line on and exits with the returned status.
 */
#include "server/core/ServerMain.h"

int main(int argc, char** argv) {
    return core::ServerMain(argc, argv);
}
