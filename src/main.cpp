#include "driver/driver.h"

int main()
{
    velmor_main();
}
