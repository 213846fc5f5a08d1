#pragma once

#include <cstddef>

// Grows the heap for a value tree read from inputBytes of text, where the platform allows it (Linux
// with glibc; nothing elsewhere).
void prepareHeap(std::size_t inputBytes);
