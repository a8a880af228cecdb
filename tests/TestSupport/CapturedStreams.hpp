/*
 * Swaps the buffers behind std::cout and std::cerr for string buffers on construction and restores
 * the old ones on destruction, so nested instances must end in reverse order.
 */
#pragma once

#include <iostream>
#include <sstream>
#include <string>

namespace kelto::testing {

// Catches what the process's standard output and error receive while it lives.
class CapturedStreams {
public:
    CapturedStreams()
        : out_(std::cout.rdbuf(outText_.rdbuf())), err_(std::cerr.rdbuf(errText_.rdbuf())) {}
    ~CapturedStreams() {
        std::cout.rdbuf(out_);
        std::cerr.rdbuf(err_);
    }
    CapturedStreams(const CapturedStreams&) = delete;
    CapturedStreams& operator=(const CapturedStreams&) = delete;

    std::string out() const { return outText_.str(); }
    std::string err() const { return errText_.str(); }

private:
    // Declared before the saved pointers, because initializing those already uses these text
    // buffers.
    std::ostringstream outText_;
    std::ostringstream errText_;
    std::streambuf* out_;
    std::streambuf* err_;
};

}  // namespace kelto::testing
