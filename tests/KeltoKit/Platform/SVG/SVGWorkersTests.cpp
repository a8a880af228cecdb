#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Platform/Base64.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/ImageFixtures.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/SVG/SVGWorkers.hpp"
#include "KeltoKit/Platform/SVG/VectorImage.hpp"

#include "TestSupport/Gzipped.hpp"
#include "TestSupport/PatientSVGLimits.hpp"
#include "TestSupport/StubTools.hpp"
#include "TestSupport/WatchedSVGAttempts.hpp"

namespace kelto {
namespace {

using namespace fixtures;
using testing::gzipped;
using testing::StubTools;
using namespace std::chrono_literals;

std::string svg(const std::string& attributes, const std::string& content = "") {
    return R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
           R"(xmlns:xi="http://www.w3.org/2001/XInclude" )" +
           attributes + ">" + content + "</svg>";
}

const std::string halves =
    svg(R"(width="100" height="50")", R"(<rect width="100" height="25" fill="#f00"/>)"
                                      R"(<rect y="25" width="100" height="25" fill="#00f"/>)");

// librsvg panics on a convolution kernel larger than 20 × 20 as it reads it.
std::string convolution() {
    std::string kernel = "1";
    for (int number = 1; number < 21 * 21; ++number) {
        kernel += " 0";
    }
    return svg(R"(width="100" height="50")",
               R"(<filter id="f"><feConvolveMatrix order="21" kernelMatrix=")" + kernel +
                   R"x("/></filter><rect width="100" height="50" filter="url(#f)"/>)x");
}

// 3,000 circles of radius 1e9: 50 KB that librsvg draws for a minute and a half.
std::string hugeCircles() {
    std::string circles;
    for (int index = 0; index < 3000; ++index) {
        circles += R"(<circle cx="50" cy="25" r="1e9" fill="none" stroke="#000"/>)";
    }
    return svg(R"(width="100" height="50")", circles);
}

// As many of those circles as the count lets through: each still becomes a
// hundred thousand lines, which take the worker far past a short limit.
std::string countedCircles() {
    std::string circles;
    for (int index = 0; index < 75; ++index) {
        circles += R"(<circle cx="50" cy="25" r="1e9" fill="none" stroke="#000"/>)";
    }
    return svg(R"(width="100" height="50")", circles);
}

// What drawing the image does: its refusal's sentence, or empty when it was
// drawn.
std::string drawnOrRefusal(const VectorImage& image) {
    if (!image.refusal().empty()) {
        return image.refusal();
    }
    Canvas canvas(100, 50, CanvasKind::transparent);
    try {
        image.draw(canvas, Rect(0, 0, 100, 50));
    } catch (const KeltoError& error) {
        return error.what();
    }
    return {};
}

void expectHalvesDrawn(const std::filesystem::path& path) {
    const auto image = VectorImage::load(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->refusal(), "");
    const auto raster = image->rasterize(1);
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->pixel(50, 10), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(raster->pixel(50, 40), (RGBA8{0, 0, 255, 255}));
}

using testing::clockNoLoadReaches;
using testing::processorNoLoadReaches;

// The engine's pool with a shorter time limit, and the clock's limit that
// follows it or one of its own.
using ShorterLimit = testing::ScopedSVGLimits;

// With the count in front bypassed, librsvg itself meets what it panics on:
// its worker ends, the caller gets a sentence naming the file, and the next
// drawing goes to a new worker.
TEST(SVGWorkers, AWorkerThatEndsRefusesThatPictureAndTheNextIsDrawn) {
    const TemporaryFolder folder;
    const auto kernel = folder / "kernel\x1b[31m.svg";
    writeText(kernel, convolution());
    writeText(folder / "halves.svg", halves);

    const auto image = VectorImage::loadUncounted(kernel);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->refusal(), "The SVG " + (folder / "kernel\\u{1B}[31m.svg").string() +
                                    " could not be drawn: the drawing library stopped on it.");
    EXPECT_EQ(image->size(), (Size{0, 0}));
    EXPECT_EQ(drawnOrRefusal(*image), image->refusal());
    expectHalvesDrawn(folder / "halves.svg");

    // The same kernel behind an image element is read only as it is drawn.
    writeText(folder / "framed.svg", svg(R"(width="100" height="50")",
                                         R"(<image href="kernel.svg" width="100" height="50"/>)"));
    std::filesystem::rename(kernel, folder / "kernel.svg");
    const auto framed = VectorImage::loadUncounted(folder / "framed.svg");
    ASSERT_TRUE(framed);
    const std::string sentence = "The SVG " + (folder / "framed.svg").string() +
                                 " could not be drawn: the drawing library stopped on it.";
    EXPECT_EQ(drawnOrRefusal(*framed), sentence);
    if (framed->refusal().empty()) {
        try {
            framed->rasterize(1);
            ADD_FAILURE() << "rasterized";
        } catch (const KeltoError& error) {
            EXPECT_EQ(error.what(), sentence);
        }
    }
    expectHalvesDrawn(folder / "halves.svg");
}

TEST(SVGWorkers, ADrawingPastTheTimeLimitIsRefusedAndTheNextIsDrawn) {
    const TemporaryFolder folder;
    writeText(folder / "circles.svg", hugeCircles());
    writeText(folder / "halves.svg", halves);
    {
        const ShorterLimit limit(250ms, clockNoLoadReaches);
        const auto image = VectorImage::loadUncounted(folder / "circles.svg");
        ASSERT_TRUE(image);
        EXPECT_EQ(drawnOrRefusal(*image), "The SVG " + (folder / "circles.svg").string() +
                                              " could not be drawn: it took longer than 0.25 s "
                                              "to draw.");
    }
    expectHalvesDrawn(folder / "halves.svg");
}

// The idle workers of a pool held stopped, as workers that neither run nor
// wait to run: a request that reaches one waits for the clock's limit.
class StoppedWorkers {
public:
    explicit StoppedWorkers(SVGWorkers& workers = SVGWorkers::shared())
        : workers_(workers), pids_(workers.idleWorkers()) {
        for (const pid_t pid : pids_) {
            ::kill(pid, SIGSTOP);
        }
    }
    ~StoppedWorkers() {
        // Only those still in the pool: the pid of one it ended may be
        // another process's by now.
        for (const pid_t pid : workers_.idleWorkers()) {
            if (std::find(pids_.begin(), pids_.end(), pid) != pids_.end()) {
                ::kill(pid, SIGCONT);
            }
        }
    }
    StoppedWorkers(const StoppedWorkers&) = delete;
    StoppedWorkers& operator=(const StoppedWorkers&) = delete;

    bool any() const { return !pids_.empty(); }

private:
    SVGWorkers& workers_;
    std::vector<pid_t> pids_;
};

std::vector<pid_t> threadsOf(pid_t pid) {
    std::vector<pid_t> threads;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(
             "/proc/" + std::to_string(pid) + "/task", error)) {
        threads.push_back(std::stoi(entry.path().filename().string()));
    }
    return threads;
}

// The state letter of a process in /proc/<pid>/stat; empty when it is gone.
std::string stateOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? "" : stat.substr(close + 2, 1);
}

// The idle workers of a pool made to wait to run, however quiet or busy the
// rest of the machine is: each of their threads is put on one processor,
// beside a thread of this process that spins there, under the policy that
// runs a thread only when nothing else on that processor wants to
// (SCHED_IDLE). A request that reaches one waits to run until the clock's
// limit, working a few milliseconds of it at most. A thread cannot take its
// former policy back, so those left in the pool are ended afterwards, and the
// pool starts new ones.
class QueuedWorkers {
public:
    explicit QueuedWorkers(SVGWorkers& workers = SVGWorkers::shared())
        : workers_(workers), pids_(workers.idleWorkers()) {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
            pids_.clear();
            return;
        }
        int processor = 0;
        while (processor < CPU_SETSIZE && !CPU_ISSET(processor, &allowed)) {
            ++processor;
        }
        CPU_ZERO(&one_);
        CPU_SET(processor, &one_);
        std::atomic<bool> placed = false;
        spinner_ = std::jthread([&](std::stop_token stop) {
            pthread_setaffinity_np(pthread_self(), sizeof one_, &one_);
            placed = true;
            placed.notify_one();
            while (!stop.stop_requested()) {
            }
        });
        placed.wait(false);
        for (const pid_t pid : pids_) {
            for (const pid_t thread : threadsOf(pid)) {
                const sched_param priority{0};
                if (sched_setaffinity(thread, sizeof one_, &one_) != 0 ||
                    sched_setscheduler(thread, SCHED_IDLE, &priority) != 0) {
                    ADD_FAILURE() << "thread " << thread << " of worker " << pid
                                  << " could not be queued: " << std::strerror(errno);
                }
            }
        }
    }
    ~QueuedWorkers() {
        std::vector<pid_t> ended;
        for (const pid_t pid : workers_.idleWorkers()) {
            if (std::find(pids_.begin(), pids_.end(), pid) != pids_.end()) {
                ::kill(pid, SIGKILL);
                ended.push_back(pid);
            }
        }
        // Dead before the pool is used again, so that it replaces them
        // instead of sending them a request; a zombie keeps its pid until
        // the pool reaps it.
        for (const pid_t pid : ended) {
            while (stateOf(pid) != "Z" && !stateOf(pid).empty()) {
                std::this_thread::yield();
            }
        }
    }
    QueuedWorkers(const QueuedWorkers&) = delete;
    QueuedWorkers& operator=(const QueuedWorkers&) = delete;

    bool any() const { return !pids_.empty(); }

private:
    SVGWorkers& workers_;
    std::vector<pid_t> pids_;
    cpu_set_t one_{};
    std::jthread spinner_;
};

// Loading a file again, as the layout and then the drawing of one render do,
// or a return to its slide, asks no worker: one that could not answer does
// not stop it. A new version of the file is measured anew.
TEST(SVGWorkers, AFileIsMeasuredOncePerVersion) {
    const TemporaryFolder folder;
    const auto path = folder / "halves.svg";
    writeText(path, halves);
    ASSERT_TRUE(VectorImage::load(path));
    const ShorterLimit limit(100ms);
    const StoppedWorkers stopped;
    ASSERT_TRUE(stopped.any());
    const auto again = VectorImage::load(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->refusal(), "");
    EXPECT_EQ(again->size(), (Size{100, 50}));

    writeText(path, svg(R"(width="200" height="50")"));
    const auto changed = VectorImage::load(path);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->refusal(), "The SVG " + path.string() +
                                      " could not be drawn: its drawing stood still for 0.4 s, "
                                      "waiting for something other than the processor, such as "
                                      "a file it refers to that does not answer.");
}

// A drawing refused as it was drawn for the time it worked stays refused for
// that version of its file, at once, instead of taking its time limit again
// on every return; so does one whose worker stood still, which each try would
// wait for as long. One refused because its worker waited to run on a busy
// machine says so, and is tried again the next time.
TEST(SVGWorkers, ARefusalForTheDrawingsOwnWorkIsKeptForTheFilesVersion) {
    enum class Hold { none, queued, stopped };
    struct Case {
        const char* what;
        std::chrono::milliseconds limit;
        std::optional<std::chrono::milliseconds> clock;
        Hold hold;
        std::string refusal;
        bool kept;
    };
    const std::string timedOut = "it took longer than 0.25 s to draw.";
    const Case cases[] = {
        {"working past the limit", 250ms, clockNoLoadReaches, Hold::none, timedOut, true},
        {"waiting to run on a busy processor", processorNoLoadReaches, 400ms, Hold::queued,
         "the computer was too busy to draw it within 0.4 s. Try again when it is less busy.",
         false},
        {"held stopped", processorNoLoadReaches, 400ms, Hold::stopped,
         "its drawing stood still for 0.4 s, waiting for something other than the processor, "
         "such as a file it refers to that does not answer.",
         true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const TemporaryFolder folder;
        const auto path = folder / "drawing.svg";
        writeText(path, countedCircles());
        const auto image = VectorImage::load(path);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->refusal(), "");
        const auto sentence = [&](const std::string& refusal) {
            return "The SVG " + path.string() + " could not be drawn: " + refusal;
        };
        {
            const ShorterLimit limit(test.limit, test.clock);
            std::optional<StoppedWorkers> stopped;
            std::optional<QueuedWorkers> queued;
            if (test.hold == Hold::stopped) {
                stopped.emplace();
                ASSERT_TRUE(stopped->any());
            } else if (test.hold == Hold::queued) {
                queued.emplace();
                ASSERT_TRUE(queued->any());
            }
            EXPECT_EQ(drawnOrRefusal(*image), sentence(test.refusal));
        }
        const auto again = VectorImage::load(path);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->refusal(), test.kept ? sentence(test.refusal) : "");
        if (!test.kept) {
            // Tried again: a worker works on it, and this time past its limit.
            const ShorterLimit limit(250ms, clockNoLoadReaches);
            EXPECT_EQ(drawnOrRefusal(*again), sentence(timedOut));
            continue;
        }
        // A new version of the file is drawn.
        writeText(path, svg(R"(width="100" height="50")", R"(<rect width="100" height="50"/>)"));
        const auto changed = VectorImage::load(path);
        ASSERT_TRUE(changed);
        EXPECT_EQ(drawnOrRefusal(*changed), "");
    }
}

// Ends the idle workers of the engine's pool, dead before it is used again,
// so that the next request starts a new one.
void endIdleWorkers() {
    const std::vector<pid_t> idle = SVGWorkers::shared().idleWorkers();
    for (const pid_t pid : idle) {
        ::kill(pid, SIGKILL);
    }
    for (const pid_t pid : idle) {
        while (stateOf(pid) != "Z" && !stateOf(pid).empty()) {
            std::this_thread::yield();
        }
    }
}

// A drawing works within what measuring its picture left of the processor
// time one picture has, but its clock starts as it is asked for: how long
// the measuring waited (a new worker starting, on a machine as busy as it
// was then) is no part of the drawing's wait, else a picture measured on a
// busy machine would be refused as too busy at every drawing of that
// version.
TEST(SVGWorkers, ADrawingGoesOnFromTheProcessorTimeOfMeasuringButStartsItsOwnClock) {
    const TemporaryFolder folder;
    const auto path = folder / "halves.svg";
    writeText(path, halves);
    // Measured by a worker that starts for it: time on the clock, surely.
    endIdleWorkers();
    const testing::WatchedSVGAttempts watched;
    const auto image = VectorImage::load(path);
    ASSERT_TRUE(image);
    ASSERT_EQ(drawnOrRefusal(*image), "");
    const std::vector<SVGWorkers::Attempt> attempts = watched.all();
    ASSERT_EQ(attempts.size(), 2u);
    const SVGWorkers::Attempt& measuring = attempts[0];
    const SVGWorkers::Attempt& drawing = attempts[1];
    ASSERT_FALSE(measuring.drawn);
    ASSERT_TRUE(drawing.drawn);
    EXPECT_EQ(drawing.before.processor, measuring.after.processor);
    EXPECT_EQ(drawing.before.elapsed, 0ms);
}

std::set<std::string> descriptorsOf(pid_t pid) {
    std::set<std::string> targets;
    const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        targets.insert(entry.path().filename().string() + " " + target.string());
    }
    return targets;
}

// A descriptor left open without close-on-exec (by a library, say) does not
// reach the worker, and the worker stays for the next request.
TEST(SVGWorkers, AWorkerHoldsOnlyItsSocketAndIsUsedAgain) {
    const TemporaryFolder folder;
    writeText(folder / "secret.txt", "not for the worker");
    const int leaked = ::open((folder / "secret.txt").c_str(), O_RDONLY);
    ASSERT_GE(leaked, 0);

    SVGWorkers workers(SVGWorkers::program(), 10s);
    const std::string document = halves;
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(document.data()), document.size());
    const auto measured = workers.measure(bytes, folder / "halves.svg");
    ASSERT_TRUE(std::holds_alternative<SVGWorkers::Measured>(measured));
    EXPECT_EQ(std::get<SVGWorkers::Measured>(measured).size, (Size{100, 50}));
    const std::vector<pid_t> idle = workers.idleWorkers();
    ASSERT_EQ(idle.size(), 1u);
    const std::set<std::string> descriptors = descriptorsOf(idle.front());
    ::close(leaked);
    for (const std::string& descriptor : descriptors) {
        EXPECT_EQ(descriptor.find("secret"), std::string::npos) << descriptor;
        const int number = std::stoi(descriptor);
        if (number <= 1) {
            EXPECT_NE(descriptor.find("socket:"), std::string::npos) << descriptor;
        } else if (number == 2) {
            EXPECT_NE(descriptor.find("/dev/null"), std::string::npos) << descriptor;
        }
    }
    EXPECT_EQ(descriptors.size(), 3u) << ::testing::PrintToString(descriptors);

    const auto drawn =
        workers.draw(bytes, folder / "halves.svg", Size{100, 50}, {1, 0, 0, 1, 0, 0}, 100, 50);
    ASSERT_TRUE(std::holds_alternative<SVGWorkers::Pixels>(drawn));
    EXPECT_EQ(workers.idleWorkers(), idle);

    // One that ended while it waited (the program's children are ended as
    // it stops) costs no picture: the next request goes to a new worker.
    ASSERT_EQ(::kill(idle.front(), SIGKILL), 0);
    const auto again = workers.measure(bytes, folder / "halves.svg");
    EXPECT_TRUE(std::holds_alternative<SVGWorkers::Measured>(again));
    EXPECT_NE(workers.idleWorkers(), idle);
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A worker program that logs each start, then runs `before` (shell
// commands) and becomes the real worker.
std::filesystem::path loggingWorker(StubTools& stubs, const std::string& before = "") {
    return stubs.writeScript(
        "kelto-svg-worker",
        before + "\nexec " + StubTools::quoted(SVGWorkers::program().string()) + " \"$@\"\n");
}

// A picture that ends every worker it reaches costs the worker it reached
// and one new one, however many wait idle: it is tried again once, and never
// on another idle worker.
TEST(SVGWorkers, APictureThatEndsItsWorkerIsTriedOnceMoreOnANewOne) {
    const TemporaryFolder folder;
    StubTools stubs(folder.path());
    const int idleCount = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2U, 4U));
    // The first workers start together and wait for one another, so that
    // each request has one of its own and all stay idle after.
    const auto starts = stubs.path("starts");
    const auto program = loggingWorker(
        stubs, "echo >> " + StubTools::quoted(starts.string()) + "\nwhile [ \"$(wc -l < " +
                   StubTools::quoted(starts.string()) + ")\" -lt " + std::to_string(idleCount) +
                   " ]; do sleep 0.01; done");
    SVGWorkers workers(program, 10s);
    {
        std::vector<std::jthread> requests;
        for (int request = 0; request < idleCount; ++request) {
            requests.emplace_back([&] {
                EXPECT_TRUE(std::holds_alternative<SVGWorkers::Measured>(
                    workers.measure(bytesOf(halves), folder / "halves.svg")));
            });
        }
    }
    const std::vector<pid_t> idle = workers.idleWorkers();
    ASSERT_EQ(idle.size(), std::size_t(idleCount));

    const std::string kernel = convolution();
    const auto measured = workers.measure(bytesOf(kernel), folder / "kernel.svg");
    ASSERT_TRUE(std::holds_alternative<SVGWorkers::Failure>(measured));
    EXPECT_EQ(std::get<SVGWorkers::Failure>(measured), SVGWorkers::Failure::stopped);
    EXPECT_EQ(stubs.calls("kelto-svg-worker").size(), std::size_t(idleCount) + 1);
    std::vector<pid_t> left = workers.idleWorkers();
    std::sort(left.begin(), left.end());
    std::vector<pid_t> untouched = idle;
    untouched.pop_back();  // the one the picture reached first
    std::sort(untouched.begin(), untouched.end());
    EXPECT_EQ(left, untouched);
}

// A picture that ends a reused worker and then the new one it is tried on
// again is refused once, within one budget: the second attempt starts with
// what the first spent, not with a limit of its own.
TEST(SVGWorkers, APictureTriedAgainSpendsWhatIsLeftOfOneBudget) {
    const TemporaryFolder folder;
    SVGWorkers workers(SVGWorkers::program(), 10s);
    ASSERT_TRUE(std::holds_alternative<SVGWorkers::Measured>(
        workers.measure(bytesOf(halves), folder / "halves.svg")));
    ASSERT_EQ(workers.idleWorkers().size(), 1u);
    const testing::WatchedSVGAttempts watched(workers);
    // Long enough to read that the first attempt surely spends something.
    const std::string kernel =
        convolution() + "<!--" + std::string(std::size_t{4} << 20, 'x') + "-->";
    const auto drawn = workers.draw(bytesOf(kernel), folder / "kernel.svg", Size{100, 50},
                                    {1, 0, 0, 1, 0, 0}, 100, 50, SVGWorkers::Spent{1500ms, 2500ms});
    ASSERT_TRUE(std::holds_alternative<SVGWorkers::Failure>(drawn));
    EXPECT_EQ(std::get<SVGWorkers::Failure>(drawn), SVGWorkers::Failure::stopped);
    const std::vector<SVGWorkers::Attempt> attempts = watched.all();
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_EQ(attempts[0].before.processor, 1500ms);
    EXPECT_EQ(attempts[0].before.elapsed, 2500ms);
    EXPECT_GT(attempts[0].after.elapsed, attempts[0].before.elapsed);
    EXPECT_EQ(attempts[1].before.processor, attempts[0].after.processor);
    EXPECT_EQ(attempts[1].before.elapsed, attempts[0].after.elapsed);
    EXPECT_GE(attempts[1].after.elapsed, attempts[1].before.elapsed);
}

// The time limit counts what the worker works in its own code: one that
// waits without working, or whose time goes to the system (clearing pages,
// which a busy machine makes slower), is not refused by it, only by the
// clock's limit several times longer; and that for what held it: waiting to
// run while the machine ran other work, or standing still (asleep on a file
// that does not answer, or stopped). Each worker is driven into its state,
// whatever the load of the machine.
TEST(SVGWorkers, AWorkerIsRefusedForItsProcessorTimeAndByTheClockForWhatHeldIt) {
    const TemporaryFolder folder;
    // What the worker itself spends starting and measuring on this machine,
    // as built and as busy as it is now: the limits below stand above it, so
    // that only the time spent waiting or in the system decides each row.
    std::chrono::milliseconds ownTime{0};
    {
        StubTools stubs(folder.path());
        SVGWorkers workers(loggingWorker(stubs), 60s);
        const testing::WatchedSVGAttempts watched(workers);
        ASSERT_TRUE(std::holds_alternative<SVGWorkers::Measured>(
            workers.measure(bytesOf(halves), folder / "halves.svg")));
        const std::vector<SVGWorkers::Attempt> attempts = watched.all();
        ASSERT_EQ(attempts.size(), 1u);
        ownTime = attempts[0].after.processor - attempts[0].before.processor;
    }
    const std::chrono::milliseconds limit = std::max(1000ms, 2 * ownTime + 300ms);
    const double limitSeconds = std::chrono::duration<double>(limit).count();
    // A worker that first spends a second more than the limit in the system
    // copying zeros, then becomes the real worker and answers.
    const std::string inSystem =
        "exec perl -e 'open(my $zero, \"<\", \"/dev/zero\") or die; my $buffer; "
        "sysread($zero, $buffer, 1 << 24) while (times)[1] < " +
        std::to_string(limitSeconds + 1.0) + "; exec {$ARGV[0]} @ARGV' " +
        StubTools::quoted(SVGWorkers::program().string()) + " \"$@\"";
    const std::string waitPast = "sleep " + std::to_string(limitSeconds + 0.5);
    // Nobody writes to the pipe: opening it to read waits for ever.
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    const std::string piped =
        svg(R"(width="100" height="50")", R"(<image href="pipe.png" width="100" height="50"/>)");
    const std::string circles = hugeCircles();
    enum class Hold { none, stopped, queued };
    struct Case {
        const char* what;
        std::string before;
        Hold hold;
        // Drawn when given; else the halves are measured.
        const std::string* drawing;
        std::chrono::milliseconds limit;
        std::chrono::milliseconds stallLimit;
        // Absent when it answers.
        std::optional<SVGWorkers::Failure> failure;
    };
    const Case cases[] = {
        {"waiting longer than the time limit", waitPast, Hold::none, nullptr, limit, 120s,
         std::nullopt},
        {"asleep longer than the clock's limit", waitPast, Hold::none, nullptr, limit, limit / 2,
         SVGWorkers::Failure::blocked},
        {"working in the system longer than the time limit", inSystem, Hold::none, nullptr, limit,
         120s, std::nullopt},
        {"held stopped past the clock's limit", "", Hold::stopped, nullptr, limit, limit / 2,
         SVGWorkers::Failure::blocked},
        {"waiting to run past the clock's limit", "", Hold::queued, &circles, limit, limit / 2,
         SVGWorkers::Failure::starved},
        {"reading a named pipe past the clock's limit", "", Hold::none, &piped, limit, limit / 2,
         SVGWorkers::Failure::blocked},
        {"working past the time limit", "", Hold::none, &circles, 250ms, clockNoLoadReaches,
         SVGWorkers::Failure::timedOut},
    };
    int index = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const auto caseFolder = folder / ("case" + std::to_string(++index));
        std::filesystem::create_directory(caseFolder);
        StubTools caseStubs(caseFolder);
        SVGWorkers workers(loggingWorker(caseStubs, test.before), limit);
        // A worker that waits for nothing first: started within limits it
        // keeps, and idle for the request the row is about.
        if (test.before.empty()) {
            workers.setStallLimit(clockNoLoadReaches);
            ASSERT_TRUE(std::holds_alternative<SVGWorkers::Measured>(
                workers.measure(bytesOf(halves), folder / "halves.svg")));
        }
        workers.setLimit(test.limit);
        workers.setStallLimit(test.stallLimit);
        std::optional<StoppedWorkers> stopped;
        std::optional<QueuedWorkers> queued;
        if (test.hold == Hold::stopped) {
            stopped.emplace(workers);
            ASSERT_TRUE(stopped->any());
        } else if (test.hold == Hold::queued) {
            queued.emplace(workers);
            ASSERT_TRUE(queued->any());
        }
        if (test.drawing != nullptr) {
            const auto drawn = workers.draw(bytesOf(*test.drawing), folder / "drawing.svg",
                                            Size{100, 50}, {1, 0, 0, 1, 0, 0}, 100, 50);
            ASSERT_TRUE(test.failure);
            ASSERT_TRUE(std::holds_alternative<SVGWorkers::Failure>(drawn));
            EXPECT_EQ(std::get<SVGWorkers::Failure>(drawn), *test.failure);
            continue;
        }
        const auto measured = workers.measure(bytesOf(halves), folder / "halves.svg");
        if (test.failure) {
            ASSERT_TRUE(std::holds_alternative<SVGWorkers::Failure>(measured));
            EXPECT_EQ(std::get<SVGWorkers::Failure>(measured), *test.failure);
        } else {
            ASSERT_TRUE(std::holds_alternative<SVGWorkers::Measured>(measured))
                << "refused: " << static_cast<int>(std::get<SVGWorkers::Failure>(measured))
                << ", the worker's own time being " << ownTime.count() << " ms of " << limit.count()
                << " ms";
            EXPECT_EQ(std::get<SVGWorkers::Measured>(measured).size, (Size{100, 50}));
        }
    }
}

// An installed program runs the worker installed beside it, never one that
// a build left at the path the engine was built with.
TEST(SVGWorkers, OnlyAProgramInsideTheBuildRunsTheBuildsWorker) {
    const TemporaryFolder folder;
    const auto build = folder / "build";
    const auto built = build / "bin" / "kelto-svg-worker";
    for (const auto& made : {build / "bin", build / "tests", folder / "installed-with" / "bin",
                             folder / "installed" / "bin", folder / "build-other"}) {
        std::filesystem::create_directories(made);
    }
    StubTools(build / "bin").writeScript("kelto-svg-worker", "");
    StubTools(folder / "installed-with" / "bin").writeScript("kelto-svg-worker", "");
    struct Case {
        std::filesystem::path running;
        std::filesystem::path worker;
    };
    const Case cases[] = {
        {build / "bin" / "kelto", built},
        {build / "tests" / "PlatformTests", built},
        {folder / "installed-with" / "bin" / "kelto",
         folder / "installed-with" / "bin" / "kelto-svg-worker"},
        {folder / "installed" / "bin" / "kelto", folder / "installed" / "bin" / "kelto-svg-worker"},
        {folder / "build-other" / "kelto", folder / "build-other" / "kelto-svg-worker"},
        {build / ".." / "installed" / "bin" / "kelto",
         build / ".." / "installed" / "bin" / "kelto-svg-worker"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.running);
        EXPECT_EQ(SVGWorkers::program(test.running, built, build), test.worker);
    }
}

TEST(SVGWorkers, AMissingProgramRefusesWithASentence) {
    SVGWorkers workers("/nonexistent/kelto-svg-worker", 10s);
    const std::string document = halves;
    const auto measured = workers.measure(
        std::span(reinterpret_cast<const std::uint8_t*>(document.data()), document.size()), "");
    ASSERT_TRUE(std::holds_alternative<SVGWorkers::Failure>(measured));
    EXPECT_EQ(std::get<SVGWorkers::Failure>(measured), SVGWorkers::Failure::unavailable);
}

std::string percentEncoded(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == ' ' || c == '=' || c == '.' || c == '-' || c == '/' ||
            c == ':') {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

// Each way round the count into librsvg that a hostile package was found to
// take, through the real path: the process lives, and each drawing is either
// refused with a sentence or drawn.
TEST(SVGWorkers, HostileDrawingsAreRefusedOrDrawnAndTheProcessLives) {
    const TemporaryFolder folder;
    const std::string kernel = convolution();
    const std::string tiled =
        svg(R"(width="100" height="50")",
            R"(<filter id="t"><feFlood flood-color="red" width="7" height="7"/><feTile/></filter>)"
            R"x(<rect width="100" height="50" filter="url(#t)"/>)x");
    const std::string bigFont =
        svg(R"(width="100" height="50")", R"(<text y="40" font-size="5000000px">Big</text>)");
    const auto image = [](const std::string& href) {
        return svg(R"(width="100" height="50")",
                   R"(<image width="100" height="50" href=")" + href + R"("/>)");
    };
    const auto feImage = [](const std::string& href) {
        return svg(R"(width="100" height="50")",
                   R"(<filter id="f"><feImage href=")" + href +
                       R"x("/></filter><rect width="100" height="50" filter="url(#f)"/>)x");
    };
    const auto pattern = [](const std::string& href) {
        return svg(R"(width="100" height="50")",
                   R"(<pattern id="p" width="100" height="50" patternUnits="userSpaceOnUse">)"
                   R"(<image width="100" height="50" href=")" +
                       href + R"x("/></pattern><rect width="100" height="50" fill="url(#p)"/>)x");
    };
    const auto asBase64 = [](const std::string& document) {
        return "data:image/svg+xml;base64," + Base64::encode(document);
    };
    const auto asPercent = [](const std::string& document) {
        return "data:image/svg+xml," + percentEncoded(document);
    };
    const std::string styledText = R"(<text x="0" y="40">Big</text>)";
    std::string words;
    for (int index = 0; index < 100000; ++index) {
        words += "word" + std::to_string(index) + " ";
    }
    std::string padding(80 << 20, ' ');
    const std::string oversized =
        gzipped(svg(R"(width="100" height="50")", "<!--" + padding + "-->"));
    std::string cut = gzipped(halves);
    cut.resize(cut.size() / 2);

    writeText(folder / "big.css", "text { font-size: 5000000px; }");
    writeText(folder / "conv.svg", kernel);
    writeText(folder / "words.txt", words);
    writeText(folder / "a.svg", svg(R"(width="100" height="50")", R"(<xi:include href="b.svg"/>)"));
    writeText(folder / "b.svg", svg(R"(width="100" height="50")", R"(<xi:include href="a.svg"/>)"));
    struct Case {
        std::string name;
        std::string document;
    };
    const std::vector<Case> cases = {
        {"image-base64", image(asBase64(kernel))},
        {"image-percent", image(asPercent(bigFont))},
        {"feImage-base64", feImage(asBase64(tiled))},
        {"feImage-percent", feImage(asPercent(kernel))},
        {"pattern-base64", pattern(asBase64(bigFont))},
        {"pattern-percent", pattern(asPercent(tiled))},
        {"import",
         svg(R"(width="100" height="50")", R"(<style>@import "big.css";</style>)" + styledText)},
        {"stylesheet", R"(<?xml-stylesheet type="text/css" href="big.css"?>)" +
                           svg(R"(width="100" height="50")", styledText)},
        {"css-data",
         svg(R"(width="100" height="50")",
             R"x(<style>@import url("data:text/css,text%20%7B%20font-size%3A%205000000px%3B%20%7D");</style>)x" +
                 styledText)},
        {"include-self",
         svg(R"(width="100" height="50")", R"(<xi:include href="include-self.svg"/>)")},
        {"include-cycle", svg(R"(width="100" height="50")", R"(<xi:include href="a.svg"/>)")},
        {"gzip-cut", cut},
        {"gzip-oversized", oversized},
        {"file-without-slashes", image("file:conv.svg")},
        {"huge-geometry", hugeCircles()},
        {"included-text",
         svg(R"(width="100" height="50")",
             R"(<text y="40"><xi:include href="words.txt" parse="text"/></text>)")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto path = folder / (test.name + ".svg");
        writeText(path, test.document);
        const auto drawing = VectorImage::load(path);
        if (!drawing) {
            continue;  // not a document at all
        }
        const std::string outcome = drawnOrRefusal(*drawing);
        if (!outcome.empty()) {
            EXPECT_EQ(outcome.rfind("The SVG " + path.string() + " ", 0), 0u) << outcome;
        }
    }
    writeText(folder / "halves.svg", halves);
    expectHalvesDrawn(folder / "halves.svg");
}

}  // namespace
}  // namespace kelto
