#pragma once

#include "KeltoKit/Platform/Process/WorkBurst.hpp"

namespace kelto {

// glibc's heap as bursts of work set it. While a burst runs, the heap keeps
// the memory the process frees for its next allocations instead of handing
// it back to the system at once: in one address space shared by many
// threads, each page handed back and taken again stalls the other threads'
// page faults and flushes their TLBs, a cost that eight threads of one export
// pay and eight single-threaded processes do not. Once the last burst ends,
// glibc's starting settings come back and every free page is handed back.
HeapControl& glibcHeap();

}  // namespace kelto
