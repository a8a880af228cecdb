#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/SVG/SVGWorkerProtocol.hpp"

namespace kelto {

// The processes of the program kelto-svg-worker, which run librsvg on the SVG
// files of packages: librsvg ends the process it runs in on some documents
// and takes minutes on others, and a package may be anyone's. Each request
// goes to an idle worker, or to one started for it while fewer run than the
// machine has processors (else it waits for one to be free); a worker stays
// for the next request until it fails one. A worker inherits no descriptor
// but its socket, runs under `addressSpaceLimit`, and is ended once a
// request has taken longer than the time limit. May be used from any thread.
class SVGWorkers {
public:
    static constexpr std::chrono::seconds timeLimit{10};
    // Real illustrations take a few hundred megabytes at most; the largest
    // raster, 16384 pixels square, takes 1 GB of it.
    static constexpr std::uint64_t addressSpaceLimit = std::uint64_t{3} << 30;

    enum class Failure {
        // librsvg cannot read the document, or it has no size.
        unreadable,
        // The worker ended (a signal, a panic, the memory limit) or ran out of
        // memory while drawing.
        stopped,
        // It took longer than the time limit.
        timedOut,
        // No worker could be started.
        unavailable,
    };

    struct Measured {
        Size size;
        // librsvg's box: y downward from the top.
        std::optional<Rect> ink;
        // How long the worker took to read and measure it.
        std::chrono::milliseconds took{0};
    };

    // Premultiplied ARGB32 pixels in native order, 4 × width bytes a row.
    struct Pixels {
        std::shared_ptr<std::uint8_t[]> data;
        int width = 0;
        int height = 0;
    };

    template <typename T>
    using Outcome = std::variant<T, Failure>;

    // The pool every engine call uses, of the program `program()` finds.
    static SVGWorkers& shared();

    // Where the worker program is: beside the running program, as kelto
    // and kelto-editor are installed and as kelto lies in a build, else
    // where the build that made this engine wrote it.
    static std::filesystem::path program();

    SVGWorkers(std::filesystem::path program, std::chrono::milliseconds limit);
    ~SVGWorkers();
    SVGWorkers(const SVGWorkers&) = delete;
    SVGWorkers& operator=(const SVGWorkers&) = delete;

    // The size and ink of the document, its references resolved beside `path`.
    Outcome<Measured> measure(std::span<const std::uint8_t> document,
                              const std::filesystem::path& path);

    // The document filling the viewport `viewport` (its nominal size) mapped
    // onto `width` × `height` pixels by `matrix` (cairo's xx, yx, xy, yy, x0,
    // y0), clipped to the viewport. `spent` of the time limit has gone to
    // measuring it already: one picture takes the limit at most in all.
    Outcome<Pixels> draw(std::span<const std::uint8_t> document, const std::filesystem::path& path,
                         Size viewport, const std::array<double, 6>& matrix, int width, int height,
                         std::chrono::milliseconds spent = {});

    std::chrono::milliseconds limit() const;

    // For tests: a shorter time limit, and the workers waiting for a request.
    void setLimit(std::chrono::milliseconds limit);
    std::vector<pid_t> idleWorkers() const;

private:
    struct Worker;
    struct Answer;

    std::unique_ptr<Worker> acquire();
    void release(std::unique_ptr<Worker> worker);
    Outcome<Answer> ask(const SVGWorkerProtocol::Request& request,
                        std::span<const std::uint8_t> document, const std::filesystem::path& path,
                        std::chrono::milliseconds spent);
    Outcome<Answer> askWorker(std::unique_ptr<Worker> worker,
                              const SVGWorkerProtocol::Request& request,
                              std::span<const std::uint8_t> document,
                              const std::filesystem::path& path, std::chrono::milliseconds spent);

    std::filesystem::path program_;
    mutable std::mutex lock_;
    std::condition_variable freed_;
    std::chrono::milliseconds limit_;
    std::vector<std::unique_ptr<Worker>> idle_;
    int running_ = 0;
    int capacity_ = 1;
};

}  // namespace kelto
