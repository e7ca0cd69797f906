// The layer's start-up: the Linux readings, Qt, the module, the instance,
// then the program's entry function.
#include "linux_readings.h"
#include "main_start.h"

int main(int argc, char** argv) {
    pelmar::installReadings(pelmar::linuxsys::makeLinuxReadings());
    return pelmar::startProgram(argc, argv);
}
