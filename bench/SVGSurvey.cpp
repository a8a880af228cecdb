// Draws every SVG file named on standard input (one path a line) through the
// engine, as a slide would, and sorts them by outcome: drawn, not a drawing,
// refused by the count, or stopped or timed out in the worker. Prints each
// refusal, the counts and the slowest files. Used on the SVG files of a
// machine and on generated hostile ones; this process must outlive them all.
// With "uncounted", the count in front is left out, as for tests: what the
// worker alone makes of each file.
//   find / -name '*.svg' | build/bench/SVGSurvey [threads] [uncounted]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/SVG/SVGWorkers.hpp"
#include "KeltoKit/Platform/SVG/VectorImage.hpp"

namespace {

using kelto::VectorImage;

struct Outcome {
    std::string file;
    std::string kind;
    std::string sentence;
    double seconds = 0;
};

// The kind of a refusal: the words after the file's path.
std::string kindOf(const std::string& sentence, const std::string& file) {
    const std::string start = "The SVG " + file + " ";
    std::string rest = sentence.rfind(start, 0) == 0 ? sentence.substr(start.size()) : sentence;
    const std::size_t colon = rest.find(": ");
    if (colon == std::string::npos) {
        return rest;
    }
    std::string reason = rest.substr(colon + 2);
    if (const std::size_t cut = reason.find_first_of(",(0123456789"); cut != std::string::npos) {
        reason = reason.substr(0, cut);
    }
    return rest.substr(0, colon) + ": " + reason;
}

Outcome survey(const std::string& file, bool counted) {
    const auto start = std::chrono::steady_clock::now();
    Outcome outcome{file, "drawn", {}, 0};
    try {
        const auto image = counted ? VectorImage::load(file) : VectorImage::loadUncounted(file);
        if (!image) {
            outcome.kind = "not a drawing";
        } else if (!image->refusal().empty()) {
            outcome.sentence = image->refusal();
        } else {
            const kelto::Size size = image->size();
            const double longer = std::max(size.width, size.height);
            if (!image->rasterize(std::min(4.0, 1024 / longer))) {
                outcome.kind = "no raster";
            }
        }
    } catch (const kelto::KeltoError& error) {
        outcome.sentence = error.what();
    }
    if (!outcome.sentence.empty()) {
        outcome.kind = kindOf(outcome.sentence, file);
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    for (std::string line; std::getline(std::cin, line);) {
        if (!line.empty()) {
            files.push_back(line);
        }
    }
    const int threads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    const bool counted = argc <= 2 || std::string(argv[2]) != "uncounted";
    std::vector<Outcome> outcomes(files.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (int index = 0; index < threads; ++index) {
        pool.emplace_back([&] {
            for (std::size_t at; (at = next++) < files.size();) {
                outcomes[at] = survey(files[at], counted);
            }
        });
    }
    for (std::thread& thread : pool) {
        thread.join();
    }
    std::map<std::string, int> counts;
    for (const Outcome& outcome : outcomes) {
        ++counts[outcome.kind];
        if (!outcome.sentence.empty()) {
            std::cout << "refused " << outcome.seconds << " s: " << outcome.sentence << "\n";
        }
    }
    const auto within = [&](double seconds) {
        return std::ranges::count_if(outcomes, [&](const Outcome& outcome) {
            return outcome.kind == "drawn" && outcome.seconds < seconds;
        });
    };
    std::cout << files.size() << " files, drawn within 1 s: " << within(1)
              << ", within 3 s: " << within(3) << "\n";
    for (const auto& [kind, count] : counts) {
        std::cout << "  " << count << "  " << kind << "\n";
    }
    std::ranges::sort(outcomes,
                      [](const Outcome& a, const Outcome& b) { return a.seconds > b.seconds; });
    // The peaks of the workers still running: what drawing took at most.
    for (const pid_t pid : kelto::SVGWorkers::shared().idleWorkers()) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::cout << "worker " << pid << ":";
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmPeak:", 0) == 0 || line.rfind("VmHWM:", 0) == 0) {
                std::cout << " " << line;
            }
        }
        std::cout << "\n";
    }
    std::cout << "slowest:\n";
    for (std::size_t index = 0; index < std::min<std::size_t>(8, outcomes.size()); ++index) {
        std::cout << "  " << outcomes[index].seconds << " s  " << outcomes[index].kind << "  "
                  << outcomes[index].file << "\n";
    }
}
