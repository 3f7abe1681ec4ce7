// Runs the tests built with the GoogleTest stand-in (gtest/gtest.h).
#include <gtest/gtest.h>

int main() { return gtest_shim::runAll(); }
