#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "PackageLinks.hpp"

// A sync tool, a build script or a second agent that swaps a folder of the
// package for a link to a folder outside, and back, again and again while a
// program writes there: whatever moment the swap meets, the program writes
// into the package's own folder or refuses the link naming it, and nothing
// outside changes.
namespace kelto::links {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;

// Swaps a folder for a link and back, one atomic exchange at a time (so
// that the folder's name is never missing, which a program would answer by
// making a new folder), until it goes; the folder is in its place again
// then.
class Swapper {
public:
    Swapper(fs::path place, fs::path link)
        : place_(std::move(place)), link_(std::move(link)), thread_([this] { run(); }) {}
    ~Swapper() {
        stopping_ = true;
        thread_.join();
    }
    Swapper(const Swapper&) = delete;
    Swapper& operator=(const Swapper&) = delete;

private:
    void exchange() const {
        ASSERT_EQ(renameat2(AT_FDCWD, place_.c_str(), AT_FDCWD, link_.c_str(), RENAME_EXCHANGE), 0)
            << place_;
    }
    void run() {
        bool swapped = false;
        while (!stopping_) {
            exchange();
            swapped = !swapped;
            std::this_thread::yield();
        }
        if (swapped) {
            exchange();
        }
    }

    fs::path place_;
    fs::path link_;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

class PackageSwapTest : public PackageLinkTest {};

TEST_F(PackageSwapTest, AFolderSwappedForALinkAgainAndAgainWhileAProgramWritesIsNeverWrittenThrough) {
    struct Case {
        std::string name;
        std::string swapped;  // a folder of the package
        int runs;
        // One run: its answer.
        std::function<Answer(MCPSession&, int run)> run;
    };
    const auto command = [this](std::vector<std::string> arguments) {
        return [this, arguments](MCPSession&, int) { return run(Way{.arguments = arguments}); };
    };
    const std::vector<Case> cases = {
        {"overview", "renders", 6, command({"overview", "-p", "Shop.kelto"})},
        {"video", "renders", 4, command({"video", "-p", "Shop.kelto", "-c", "moving"})},
        {"MCP asset_add", "assets", 40,
         [this](MCPSession& session, int run) {
             const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" )"
                                     R"(height="4"><rect width="4" height="4"/></svg>)";
             return session.call("asset_add", package,
                                 {{"name", "dot-" + std::to_string(run) + ".svg"}, {"svg", svg}});
         }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        fs::remove_all(package);
        fs::remove_all(outside);
        writeText(package / "project.json", projectJSON(false, true));
        writeVictim(outside);
        const fs::path place = package / each.swapped;
        fs::create_directories(place);
        const fs::path link = folder / "swap-link";
        fs::remove(link);
        fs::create_directory_symlink(outside, link);
        const std::map<std::string, Stamp> before = snapshot(outside);

        MCPSession session(folder.path());
        std::vector<Answer> answers;
        {
            const Swapper swapper(place, link);
            for (int run = 0; run < each.runs; ++run) {
                answers.push_back(each.run(session, run));
            }
        }

        EXPECT_EQ(snapshot(outside), before);
        for (const Answer& answer : answers) {
            if (answer.failed) {
                EXPECT_THAT(answer.text, HasSubstr(place.string()));
                EXPECT_THAT(answer.text,
                            AnyOf(HasSubstr("leads outside"), HasSubstr("is a symbolic link")));
            }
        }
    }
}

}  // namespace
}  // namespace kelto::links
