// SPDX-License-Identifier: MIT
#pragma once

#include "workloads.h"

#include <cstdint>
#include <vector>

// Compares the engine's speed-up on all threads with the hardware's own: the
// same one-thread renders in as many processes at once as there are threads.
// Each figure is taken in processes of its own, alike but for what is timed.
// Returns non-zero when a process failed or the pictures differ.
int runScaling(const std::vector<Workload>& workloads, int32_t threads, int rounds);

// The process side: renders the workload once, says "ready", waits for a line
// on its input, renders it `renders` times on `threads` threads and prints the
// seconds that took and the picture's checksum.
int runTimedRenders(const Workload& w, int32_t threads, int renders);
