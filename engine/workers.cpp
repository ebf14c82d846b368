// SPDX-License-Identifier: MIT
#include "workers.h"

#include "fp_environment.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::atomic<int32_t> requestedThreads{0};

int32_t coreCount()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int32_t>(std::min(cores, 256u));
}

} // namespace

// One pool for the program's life; it is rebuilt only when the thread count
// setting changes while no job is running.
class WorkerPool {
public:
    static WorkerPool& instance()
    {
        static WorkerPool pool;
        return pool;
    }

    ~WorkerPool()
    {
        std::unique_lock lock(mutex_);
        stopThreads(lock);
    }

    std::shared_ptr<ColumnJob> start(const PassValues& values, int32_t width)
    {
        std::unique_lock lock(mutex_);
        const int32_t wanted = renderThreads();
        if (jobs_.empty() && static_cast<int32_t>(threads_.size()) != wanted) {
            stopThreads(lock);
            stopping_ = false;
            for (int32_t t = 0; t < wanted; ++t)
                threads_.emplace_back([this] { work(); });
        }
        // Enough columns ahead that a slow column does not leave the others
        // idle, and that the workers go on while the GUI thread waits for a
        // core to draw on, which takes longer than many a cheap column.
        const int32_t height = std::max(values.height, 1);
        const int32_t ring = std::min(width, std::max(16 * static_cast<int32_t>(threads_.size()) + 16,
                                                      static_cast<int32_t>(RingBytes / sizeof(int32_t) / height)));
        auto job = std::make_shared<ColumnJob>(values, width, ring, ringColours(static_cast<size_t>(ring) * height));
        jobs_.push_back(job);
        workReady_.notify_all();
        return job;
    }

    std::optional<ColumnJob::Column> take(ColumnJob& job, int32_t i, std::chrono::milliseconds timeout)
    {
        // No worker writes the slot of a computed column before it is released.
        const ColumnJob::Slot& slot = job.slots_[i % job.ring_];
        const auto computed = [&] { return i < job.computed_.load(std::memory_order_acquire); };
        if (!computed()) {
            std::unique_lock lock(mutex_);
            if (!columnReady_.wait_for(lock, timeout, computed))
                return std::nullopt;
        }
        return ColumnJob::Column{slot.colours, slot.rows, slot.error};
    }

    void release(ColumnJob& job, int32_t i)
    {
        std::lock_guard lock(mutex_);
        const bool ringWasFull = job.next_ < job.end_ && job.next_ >= job.released_ + job.ring_;
        job.released_ = i + 1;
        if (ringWasFull)
            workReady_.notify_one();
    }

    void cancel(ColumnJob& job)
    {
        std::lock_guard lock(mutex_);
        job.cancelled_.store(true, std::memory_order_relaxed);
        std::erase_if(jobs_, [&](const auto& j) { return j.get() == &job; });
    }

    std::mutex mutex_;
    std::vector<std::shared_ptr<ColumnJob>> jobs_; // not cancelled, newest last

private:
    // The newest job first: an inner pass is what the user waits for.
    bool claim(std::shared_ptr<ColumnJob>& job, int32_t& column)
    {
        for (auto it = jobs_.rbegin(); it != jobs_.rend(); ++it) {
            ColumnJob& j = **it;
            if (j.next_ < j.end_ && j.next_ < j.released_ + j.ring_) {
                job = *it;
                column = j.next_++;
                return true;
            }
        }
        return false;
    }

    void work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            std::shared_ptr<ColumnJob> job;
            int32_t column = 0;
            workReady_.wait(lock, [&] { return stopping_ || claim(job, column); });
            if (stopping_)
                return;
            ColumnJob::Slot& slot = job->slots_[column % job->ring_];
            lock.unlock();
            // The thread started with the environment of the one that made it,
            // whatever a library had left there; setting the engine's for
            // every column costs next to nothing.
            useEngineFpEnvironment();
            std::exception_ptr error;
            const int32_t rows = computeColumn(job->values_, column, slot.colours, error, &job->cancelled_);
            lock.lock();
            slot.column = column;
            slot.rows = rows;
            slot.error = error;
            // Columns after a faulting one are never shown.
            if (error)
                job->end_ = std::min(job->end_, column + 1);
            if (markComputed(*job)) {
                // Woken under the lock, the GUI thread would only wait for it again.
                lock.unlock();
                columnReady_.notify_all();
                lock.lock();
            }
        }
    }

    // Moves the job's computed mark over the columns now done in a row. True
    // when the GUI thread is worth waking: half the ring is waiting for it, or
    // the last column it needs. Otherwise it finds them when its wait times
    // out; a wake-up per column costs the workers more than drawing it.
    static bool markComputed(ColumnJob& job)
    {
        const int32_t before = job.computed_.load(std::memory_order_relaxed);
        int32_t computed = before;
        while (computed < job.end_ && job.slots_[computed % job.ring_].column == computed)
            ++computed;
        if (computed == before)
            return false;
        job.computed_.store(computed, std::memory_order_release);
        return computed == job.end_ || computed - job.released_ >= job.ring_ / 2;
    }

    // The ring's memory: that of the job before once no job uses it any more,
    // since mapping it afresh costs more than a cheap pass's columns.
    std::shared_ptr<int32_t[]> ringColours(size_t count)
    {
        if (!ringColours_ || ringColours_.use_count() > 1 || ringCapacity_ < count) {
            // Every ring fits the full size, so that a picture of another
            // height does not map the ring afresh.
            const size_t capacity = std::max(count, RingBytes / sizeof(int32_t));
            ringColours_.reset();
            ringColours_ = std::make_shared_for_overwrite<int32_t[]>(capacity);
            ringCapacity_ = capacity;
        }
        return ringColours_;
    }

    void stopThreads(std::unique_lock<std::mutex>& lock)
    {
        stopping_ = true;
        workReady_.notify_all();
        std::vector<std::thread> threads = std::move(threads_);
        threads_.clear();
        lock.unlock();
        for (std::thread& t : threads)
            t.join();
        lock.lock();
    }

    static constexpr size_t RingBytes = 8 << 20;
    std::shared_ptr<int32_t[]> ringColours_;
    size_t ringCapacity_ = 0;
    std::condition_variable workReady_;
    std::condition_variable columnReady_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

ColumnJob::ColumnJob(const PassValues& values, int32_t width, int32_t ring, std::shared_ptr<int32_t[]> colours)
    : values_(values), ring_(ring), colours_(std::move(colours)), slots_(std::make_unique<Slot[]>(static_cast<size_t>(ring))),
      end_(width)
{
    for (int32_t s = 0; s < ring; ++s)
        slots_[s].colours = colours_.get() + static_cast<size_t>(s) * static_cast<size_t>(std::max(values.height, 1));
}

std::optional<ColumnJob::Column> ColumnJob::take(int32_t i, std::chrono::milliseconds timeout)
{
    return WorkerPool::instance().take(*this, i, timeout);
}
void ColumnJob::release(int32_t i) { WorkerPool::instance().release(*this, i); }
void ColumnJob::cancel() { WorkerPool::instance().cancel(*this); }

std::shared_ptr<ColumnJob> startColumns(const PassValues& values, int32_t width)
{
    return WorkerPool::instance().start(values, width);
}

int32_t liveColumnJobs()
{
    WorkerPool& pool = WorkerPool::instance();
    std::lock_guard lock(pool.mutex_);
    return static_cast<int32_t>(pool.jobs_.size());
}

void setRenderThreads(int32_t count) { requestedThreads.store(std::max(count, 0)); }

int32_t renderThreads()
{
    const int32_t requested = requestedThreads.load();
    return requested > 0 ? std::min(requested, 256) : coreCount();
}
