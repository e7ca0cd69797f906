// Stores the Setup dialog's five fields again and again, as OK does, until it
// is killed: round r writes r under each key in the dialog's order. The
// fault-injection script kills it at random moments.
//
//   fault_writer FIRST_ROUND [ROUNDS]
#include "windows.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: fault_writer FIRST_ROUND [ROUNDS]\n");
        return 2;
    }
    const long first = std::strtol(argv[1], nullptr, 10);
    const long rounds = argc == 3 ? std::strtol(argv[2], nullptr, 10) : -1;
    const char* keys[] = {"MaxMem", "LargestBlock", "SampleRate", "HardDrives", "MaxTasks"};
    int failures = 0;
    for (long round = first; rounds < 0 || round < first + rounds; ++round) {
        const std::string value = std::to_string(round % 60000);
        for (const char* key : keys) {
            if (WriteProfileString("PelmarGraph", key, value.c_str()) != TRUE) {
                ++failures;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
