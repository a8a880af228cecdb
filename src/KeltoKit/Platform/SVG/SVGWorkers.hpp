#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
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
// picture has used the time limit of its processor time, or has waited
// `stallFactor` times as long on the clock; then how its threads spent that
// wait tells a busy machine from a worker that stood still. May be used from
// any thread.
class SVGWorkers {
public:
    // Processor time in the worker's own code (user time, not the system's
    // clearing of pages, which grows with the machine's load): a picture
    // draws or is refused alike on a busy machine and on a quiet one.
    static constexpr std::chrono::seconds timeLimit{10};
    // The clock's limit, as a multiple of the time limit, for a worker that
    // waits instead of working (stopped, swapped out, starved).
    static constexpr int stallFactor = 4;
    // Real illustrations take a few hundred megabytes at most; the largest
    // raster, 16384 pixels square, takes 1 GB of it.
    static constexpr std::uint64_t addressSpaceLimit = std::uint64_t{3} << 30;

    enum class Failure {
        // librsvg cannot read the document, or it has no size.
        unreadable,
        // The worker ended (a signal, a panic, the memory limit) or ran out of
        // memory while drawing.
        stopped,
        // It used more processor time than the time limit.
        timedOut,
        // It did not answer within the clock's limit, having spent most of
        // that time waiting to run while the machine ran other work, or
        // waiting for the system to give it back its memory (or the system
        // does not tell how it spent it).
        starved,
        // It did not answer within the clock's limit, having neither worked
        // nor waited for the machine for most of that time: asleep on
        // something that does not answer (a file it reads), or held stopped.
        blocked,
        // No worker could be started.
        unavailable,
    };

    // What a picture has used of its limits so far; `{}` is nothing.
    struct Spent {
        // The worker's processor time in its own code.
        std::chrono::milliseconds processor;
        // On the clock.
        std::chrono::milliseconds elapsed;
    };

    struct Measured {
        Size size;
        // librsvg's box: y downward from the top.
        std::optional<Rect> ink;
        // What reading and measuring it took.
        Spent took{};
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
    // and kelto-editor are installed and as kelto lies in a build, else,
    // for a program that runs from inside the build that made this engine
    // (the editor, tests, benchmarks), where that build wrote it. An
    // installed program never runs a build's worker.
    static std::filesystem::path program();
    // `program` for a program running at `running`, with the build's worker
    // at `built` in the build folder `buildFolder`.
    static std::filesystem::path program(const std::filesystem::path& running,
                                         const std::filesystem::path& built,
                                         const std::filesystem::path& buildFolder);

    SVGWorkers(std::filesystem::path program, std::chrono::milliseconds limit);
    ~SVGWorkers();
    SVGWorkers(const SVGWorkers&) = delete;
    SVGWorkers& operator=(const SVGWorkers&) = delete;

    // What measuring finds: the size alone, for which the document is only
    // read, or its ink too, for which librsvg walks all that it draws, as
    // long as drawing it at its nominal size.
    enum class Extent { size, ink };

    // The size (and with `Extent::ink` the ink) of the document, its
    // references resolved beside `path`. `spent` of the limits has gone to
    // the picture already.
    Outcome<Measured> measure(std::span<const std::uint8_t> document,
                              const std::filesystem::path& path, Extent extent = Extent::size,
                              Spent spent = {});

    // The document filling the viewport `viewport` (its nominal size) mapped
    // onto `width` × `height` pixels by `matrix` (cairo's xx, yx, xy, yy, x0,
    // y0), clipped to the viewport. `spent` of the limits has gone to the
    // picture already (measuring it took some of its processor time).
    // `reach` is how far, in the viewport's units, a filter of the document
    // moves what an element draws, given only when the document is known to
    // draw the same in part (see SVGComplexity::Assessment::filterReach):
    // with it, the worker draws only around what the pixels show; without
    // it, the document is drawn through layers as large as all of it.
    // `filtered` says whether it draws through filter elements, whose
    // effects on device pixels reach a few pixels farther.
    Outcome<Pixels> draw(std::span<const std::uint8_t> document, const std::filesystem::path& path,
                         Size viewport, const std::array<double, 6>& matrix, int width, int height,
                         Spent spent = {}, std::optional<double> reach = std::nullopt,
                         bool filtered = true);

    std::chrono::milliseconds limit() const;
    std::chrono::milliseconds stallLimit() const;

    // For tests: a shorter time limit (the clock's limit follows it), a
    // clock's limit of its own, and the workers waiting for a request.
    void setLimit(std::chrono::milliseconds limit);
    void setStallLimit(std::chrono::milliseconds limit);
    std::vector<pid_t> idleWorkers() const;
    // For tests: what a picture had spent of its limits as each worker it
    // was sent to began and ended on it.
    struct Attempt {
        Spent before;
        Spent after;
        // For a drawing the worker answered: the pixels asked for, and the
        // box in those pixels (x right, y down from the first asked for)
        // that the layers librsvg made for it covered, each of them as
        // large: what it drew, shown or not.
        Size asked{};
        std::optional<Rect> drawn;
    };
    void watchAttempts(std::function<void(const Attempt&)> watcher);

private:
    struct Worker;
    struct Answer;

    // An idle worker, or a new one; with `fresh`, always a new one.
    std::unique_ptr<Worker> acquire(bool fresh);
    void release(std::unique_ptr<Worker> worker);
    Outcome<Answer> ask(const SVGWorkerProtocol::Request& request,
                        std::span<const std::uint8_t> document, const std::filesystem::path& path,
                        Spent& spent);
    // Adds what the worker used to `spent`, whatever the outcome.
    Outcome<Answer> askWorker(std::unique_ptr<Worker> worker,
                              const SVGWorkerProtocol::Request& request,
                              std::span<const std::uint8_t> document,
                              const std::filesystem::path& path, Spent& spent);

    std::filesystem::path program_;
    mutable std::mutex lock_;
    std::condition_variable freed_;
    std::chrono::milliseconds limit_;
    std::chrono::milliseconds stallLimit_;
    std::vector<std::unique_ptr<Worker>> idle_;
    std::function<void(const Attempt&)> attemptWatcher_;
    int running_ = 0;
    int capacity_ = 1;
};

}  // namespace kelto
