/*
 * Hands the process arguments to main_program and returns its result.
 */
#include "startup/init.h"

int main(int argc, char **argv)
{
    return main_program(argc, argv);
}
