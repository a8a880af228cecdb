#pragma once

#include <filesystem>

// Where a test program finds what lives outside it. The build writes these
// paths into one small source file per test program, so that no other source
// of the tests names the folder the clone is in and the compile cache serves
// them to a clone anywhere.
namespace kelto::testing {

// The folder of the program's own sources and hand-written fixtures.
std::filesystem::path testSourceFolder();

// examples/Sample.kelto of the clone.
std::filesystem::path samplePackage();

// The built command-line program.
std::filesystem::path keltoProgram();

// The library that logs a program's heap trims (HeapCallLog.cpp).
std::filesystem::path heapCallLog();

}  // namespace kelto::testing
