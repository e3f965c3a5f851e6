// An add-on library for the holder's tests: its shutdown entry leaves a mark in the
// environment, which outlives the library.
#include <cstdlib>

extern "C" {
__attribute__((visibility("default"))) void OrloDLLTerminate() { setenv("ORLOTVN_HELPER_TERMINATED", "1", 1); }
}
