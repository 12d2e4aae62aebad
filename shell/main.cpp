/*
 * Passes the command line to mirovela::run and returns its exit code.
 */
#include "app/run.h"

int main(int argc, char** argv) {
    return mirovela::run(argc, argv);
}
