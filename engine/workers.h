// SPDX-License-Identifier: MIT
#pragma once

#include "render.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

// Columns of one pass, computed ahead by the worker threads and taken by the
// GUI thread in column order. Workers never see the bitmap, only these slots.
class ColumnJob {
public:
    // The ring's slots take height colours each from colours.
    ColumnJob(const PassValues& values, int32_t width, int32_t ring, std::shared_ptr<int32_t[]> colours);

    struct Column {
        const int32_t* colours;
        int32_t rows;
        std::exception_ptr error;
    };
    // Column i once it is computed, waiting at most the given time for it;
    // colours stays valid until release(i).
    std::optional<Column> take(int32_t i, std::chrono::milliseconds timeout);
    void release(int32_t i);

    // Stops the workers on this job at their next point; idempotent.
    void cancel();

private:
    friend class WorkerPool;
    struct Slot {
        int32_t* colours;
        int32_t column = -1; // the column it holds once computed
        int32_t rows = 0;
        std::exception_ptr error;
    };

    const PassValues values_;
    const int32_t ring_;
    const std::shared_ptr<int32_t[]> colours_;
    std::unique_ptr<Slot[]> slots_;
    // Guarded by the pool's mutex.
    int32_t next_ = 0;     // first column no worker has claimed
    int32_t end_;          // columns from here on are not needed
    int32_t released_ = 0; // columns the GUI thread is done with
    // Written under the mutex, read without it: every column below this one is
    // computed, so the GUI thread takes them without a lock.
    std::atomic<int32_t> computed_{0};
    std::atomic<bool> cancelled_{false};
};

// Starts computing the columns of a pass on the worker pool.
std::shared_ptr<ColumnJob> startColumns(const PassValues& values, int32_t width);

// Jobs started and not yet cancelled; tests use it to see the workers stopped.
int32_t liveColumnJobs();
