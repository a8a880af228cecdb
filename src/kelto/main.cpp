#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Process/WorkBurst.hpp"

#include "kelto/CommandLine.hpp"
#include "kelto/KeltoCommand.hpp"

int main(int argc, char** argv) {
    // Every command but the server does its work and ends; the server gives
    // this up as it starts.
    kelto::WorkBurst::beginForProgram();
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    const int code = kelto::cli::runCommandLine(*kelto::cli::makeKeltoCommand(), arguments,
                                                std::cout, std::cerr);
    // A result that never reached its reader (standard output on a full disk) is
    // a failure, not a success with nothing printed.
    if (!std::cout.flush()) {
        std::cerr << "Error: The results could not be written to standard output.\n";
        return code == 0 ? static_cast<int>(kelto::cli::ExitCode::failure) : code;
    }
    return code;
}
