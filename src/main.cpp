/*
 * Hands the process's arguments to velmor_main, then ends with status 0.
 */
#include "driver/driver.h"

int main(int argc, char **argv)
{
    velmor_main(argc, argv);
}
