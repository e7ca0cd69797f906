// The layer's start-up: Qt, the module, the instance, then the program's
// entry function.
#include "main_start.h"

int main(int argc, char** argv) {
    return pelmar::startProgram(argc, argv);
}
