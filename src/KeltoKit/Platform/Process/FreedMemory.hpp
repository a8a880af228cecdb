#pragma once

namespace kelto {

// Has the C library keep the memory the process frees for its next
// allocations instead of handing it back to the system at once. In one
// address space shared by many threads, each page handed back and taken
// again stalls the other threads' page faults and flushes their TLBs: a cost
// that eight threads of one export pay and eight single-threaded processes
// do not. The first parallel loop of a process calls it; later calls do
// nothing.
void keepFreedMemoryForReuse();

}  // namespace kelto
