#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "KeltoKit/Platform/Process/StopRequest.hpp"

namespace kelto {
namespace {

// How a forked process that ran `body` ended: its exit code, or 128 and the
// signal's number. Signal handlers stay with the fork, never with the tests.
int endOfFork(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(body());
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool descriptorIsReadable() {
    pollfd entry{StopRequest::descriptor(), POLLIN, 0};
    return poll(&entry, 1, 0) == 1;
}

// What a caught signal leaves: 0 when nothing was asked, else the signal's
// number once the request and the descriptor both say so.
int requestAfter(const std::function<void()>& raiseSignals) {
    StopRequest::catchSignals();
    raiseSignals();
    if (!StopRequest::requested()) {
        return descriptorIsReadable() ? 90 : 0;
    }
    return descriptorIsReadable() ? StopRequest::signal() : 91;
}

TEST(StopRequest, SIGINTAndSIGTERMAskForAStopAndASecondOneEndsTheProcess) {
    struct Case {
        const char* name;
        std::function<int()> body;
        int end;
    };
    const Case cases[] = {
        {"SIGINT", [] { return requestAfter([] { raise(SIGINT); }); }, SIGINT},
        {"SIGTERM", [] { return requestAfter([] { raise(SIGTERM); }); }, SIGTERM},
        {"SIGTERM after a stop asked without a signal",
         [] {
             return requestAfter([] {
                 StopRequest::request();
                 raise(SIGTERM);
             });
         },
         SIGTERM},
        {"a second signal",
         [] {
             return requestAfter([] {
                 raise(SIGTERM);
                 raise(SIGINT);
             });
         },
         128 + SIGINT},
        {"SIGINT ignored before",
         [] {
             signal(SIGINT, SIG_IGN);
             return requestAfter([] { raise(SIGINT); });
         },
         0},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(endOfFork(each.body), each.end) << each.name;
    }
}

}  // namespace
}  // namespace kelto
