#pragma once

#include <cstdint>

// Bounds the memory a forked query child takes of its own to `bytes`. The child starts as a copy of
// the tool (the reply, its tree, the window), whose pages it shares and which cost nothing twice; what
// counts is what it adds. So the free blocks of the tool's heap are given back first (jq would reuse
// them unnoticed), then two bounds hold from the size the child has at that moment: its address space
// (RLIMIT_AS) and its resident memory of its own (anonymous pages, looked at every 10 ms of processor
// time). Going beyond the resident bound calls `exceeded` from a signal handler (it may end the process
// or note that it must end); beyond the address space, allocations fail.
void limitChildMemory(std::uint64_t bytes, void (*exceeded)());
