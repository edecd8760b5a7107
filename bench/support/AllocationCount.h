#pragma once

// Linking this library replaces the program's operator new with one that
// counts, so a benchmark can report the heap allocations per operation.

namespace bench {

// Allocations made by the whole program so far.
long AllocationCount();

}  // namespace bench
