// Loaded into a program under test (LD_PRELOAD): each time the program hands
// its heap's free pages back to the system, as it does when it rests, a line
// "trim" goes to the end of the file that KELTO_TEST_HEAP_LOG names. A test
// then sees when a program rests without measuring its memory.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>

extern "C" int malloc_trim(std::size_t pad) {
    if (const char* log = getenv("KELTO_TEST_HEAP_LOG")) {
        const int file = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (file >= 0) {
            static_cast<void>(write(file, "trim\n", 5));
            close(file);
        }
    }
    using Trim = int (*)(std::size_t);
    static const Trim next = reinterpret_cast<Trim>(dlsym(RTLD_NEXT, "malloc_trim"));
    return next != nullptr ? next(pad) : 0;
}
