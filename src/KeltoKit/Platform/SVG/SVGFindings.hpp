#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/SVG/SVGWorkers.hpp"

namespace kelto {

// What the count and the worker found of each version of each SVG file, so
// that a file is counted and measured once however many callers load it (the
// layout and the drawing of one render, every return to a slide in the
// editor, every call of an agent), and a refused file is refused at once
// instead of after its time limit again. Callers that ask about a file while
// it is being measured wait for that one measurement. May be used from any
// thread.
class SVGFindings {
public:
    struct Finding {
        Size size;
        // How far its filters move what an element draws, in units of
        // `size`; absent when that cannot be told (SVGComplexity).
        std::optional<double> reach;
        // Whether it draws through filter elements (SVGComplexity).
        bool filtered = false;
        // The refusal's sentence; empty when it draws.
        std::string refusal;
        // The other files it draws, and their versions when it was measured:
        // it is measured again when one of them changes.
        std::vector<std::filesystem::path> files;
        std::vector<std::optional<FileStamp>> fileStamps;
        // What measuring it took of its limits.
        SVGWorkers::Spent measuring{};
        // False for what says nothing of the file (no worker could be
        // started): it is given to those who waited for it, then forgotten.
        bool lasting = true;
    };
    // Absent for a file that cannot be read as a drawing: never kept, as it
    // may be being written.
    using Found = std::optional<Finding>;

    // The process-wide instance.
    static SVGFindings& shared();

    // The finding for the version `stamp` of the file at `path`, from
    // `measure` when none is kept. An exception of `measure` reaches every
    // caller waiting for it.
    Found find(const std::string& path, const FileStamp& stamp,
               const std::function<Found()>& measure);

    // Keeps the refusal of a drawing that failed after it was measured, for
    // that version of the file.
    void refuse(const std::string& path, const FileStamp& stamp, const std::string& refusal);

    // The refusal kept for the version `stamp` of the file at `path`; empty
    // when it draws, or nothing measured of that version is kept yet. Never
    // measures nor waits.
    std::string refusal(const std::string& path, const FileStamp& stamp);

    // The versions of the files.
    static std::vector<std::optional<FileStamp>> stampsOf(
        const std::vector<std::filesystem::path>& files);

private:
    struct Entry {
        FileStamp stamp;
        std::uint64_t generation = 0;
        std::shared_future<Found> found;
    };

    // Far more files than one package draws; past it all are forgotten.
    static constexpr std::size_t mostEntries = 4096;

    void forget(const std::string& path, std::uint64_t generation);

    std::mutex lock_;
    std::map<std::string, Entry, std::less<>> entries_;
    std::uint64_t generations_ = 0;
};

}  // namespace kelto
