/*
 * Entry point: passes the command line to RunStation and returns its exit code.
 */
#include "app/app.h"

int main(int argc, char** argv)
{
    return RunStation(argc, argv);
}
