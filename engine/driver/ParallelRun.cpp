#include "driver/ParallelRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tkx {

namespace {

// How often the calling thread looks at the stop request while it waits for a worker.
constexpr auto kStopPoll = std::chrono::milliseconds(20);
// Jobs a writer that has caught up with the workers waits for at a time.
constexpr std::size_t kWriteBatch = 32;

struct Block {
    std::vector<ObservationJob> jobs;
    /// Jobs computed, from the first on; guarded by the pipeline's mutex.
    std::size_t done = 0;
};

class Pipeline {
public:
    Pipeline(int32_t count, int32_t workers, int32_t blockSize, const ParallelSteps& steps, int32_t first)
        : count_(count), workers_(workers < 1 ? 1 : workers), blockSize_(blockSize < 1 ? 1 : blockSize), steps_(steps) {
        nextRead_ = first < 1 ? 1 : first;
    }

    ParallelEnd Run() {
        // No more threads than blocks: a short file on many cores starts only what it can use.
        const int64_t blocks = (static_cast<int64_t>(count_) - nextRead_ + blockSize_) / blockSize_;
        const int64_t threads = std::max<int64_t>(1, std::min<int64_t>(workers_, blocks));
        for (int64_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
        ParallelEnd end = WriteAll();
        EndWorkers();
        if (end.Stopped) end.Status = WriteFinished();
        return end;
    }

private:
    // Reads blocks until the window holds two per worker or the observations end.
    void ReadAhead() {
        while (!readEnded_ && window_.size() < static_cast<std::size_t>(2 * workers_)) {
            auto block = std::make_shared<Block>();
            block->jobs.reserve(static_cast<std::size_t>(blockSize_));
            while (static_cast<int32_t>(block->jobs.size()) < blockSize_ && nextRead_ <= count_) {
                ObservationJob& job = block->jobs.emplace_back();
                job.Number = nextRead_++;
                steps_.Read(job);
                if (job.EndsRun) {
                    readEnded_ = true;
                    break;
                }
            }
            if (nextRead_ > count_) readEnded_ = true;
            if (block->jobs.empty()) break;
            window_.push_back(block);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                queue_.push_back(block);
                if (readEnded_) queueClosed_ = true;
            }
            workReady_.notify_one();
        }
        if (readEnded_) {
            std::lock_guard<std::mutex> lock(mutex_);
            queueClosed_ = true;
            workReady_.notify_all();
        }
    }

    void Work() {
        // Made with the first block: a worker's state holds a whole chemical system.
        std::unique_ptr<ObservationWorker> worker;
        for (;;) {
            std::shared_ptr<Block> block;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                workReady_.wait(lock, [this] { return stop_ || queueClosed_ || !queue_.empty(); });
                if (stop_ || queue_.empty()) return;
                block = queue_.front();
                queue_.pop_front();
            }
            if (worker == nullptr) worker = std::make_unique<ObservationWorker>();
            steps_.StartBlock(*worker);
            for (std::size_t i = 0; i < block->jobs.size(); ++i) {
                if (stopFlag_.load(std::memory_order_relaxed)) return;
                steps_.Compute(*worker, block->jobs[i]);
                bool wake = false;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    block->done = i + 1;
                    wake = waitBlock_ == block.get() && block->done >= waitTarget_;
                }
                if (wake) jobDone_.notify_one();
            }
        }
    }

    // Waits until job i of the front block is computed; false when a stop was requested first.
    // A writer that has caught up waits for a batch of jobs, not for each one, so that the
    // workers wake it seldom.
    bool WaitFor(const Block& block, std::size_t i) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (block.done > i) return true;
        waitBlock_ = &block;
        waitTarget_ = std::min(i + kWriteBatch, block.jobs.size());
        bool stopped = false;
        while (block.done < waitTarget_) {
            if (jobDone_.wait_for(lock, kStopPoll) == std::cv_status::timeout) {
                lock.unlock();
                const bool stop = steps_.StopRequested();
                lock.lock();
                if (stop) {
                    stopped = true;
                    break;
                }
                // Slow observations: what is finished is shown without waiting for the batch.
                if (block.done > i) break;
            }
        }
        waitBlock_ = nullptr;
        return !stopped;
    }

    ParallelEnd WriteAll() {
        ReadAhead();
        while (!window_.empty()) {
            Block& block = *window_.front();
            for (; written_ < block.jobs.size(); ++written_) {
                if (!WaitFor(block, written_)) return {true, std::nullopt};
                if (std::optional<int> status = steps_.Write(block.jobs[written_])) return {false, status};
                if (steps_.StopRequested()) {
                    ++written_;
                    return {true, std::nullopt};
                }
            }
            window_.pop_front();
            written_ = 0;
            ReadAhead();
        }
        return {};
    }

    void EndWorkers() {
        stopFlag_.store(true);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        workReady_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    // After a stop, with every worker ended: the jobs finished before the first unfinished one.
    std::optional<int> WriteFinished() {
        while (!window_.empty()) {
            Block& block = *window_.front();
            for (; written_ < block.jobs.size(); ++written_) {
                if (written_ >= block.done) return std::nullopt;
                if (std::optional<int> status = steps_.Write(block.jobs[written_])) return status;
            }
            window_.pop_front();
            written_ = 0;
        }
        return std::nullopt;
    }

    const int32_t count_;
    const int32_t workers_;
    const int32_t blockSize_;
    const ParallelSteps& steps_;

    // The calling thread's: blocks read and not yet written, the next job of the front block to
    // write, the next observation to read.
    std::deque<std::shared_ptr<Block>> window_;
    std::size_t written_ = 0;
    int32_t nextRead_ = 1;
    bool readEnded_ = false;

    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable jobDone_;
    // Guarded by mutex_: blocks no worker has taken, no more blocks will come, the run ends.
    std::deque<std::shared_ptr<Block>> queue_;
    bool queueClosed_ = false;
    // The block and the count of finished jobs the writer waits for; null when it does not.
    const Block* waitBlock_ = nullptr;
    std::size_t waitTarget_ = 0;
    bool stop_ = false;
    std::atomic<bool> stopFlag_{false};
    std::vector<std::thread> threads_;
};

}  // namespace

ParallelEnd RunInBlocks(int32_t count, int32_t workers, int32_t blockSize, const ParallelSteps& steps, int32_t first) {
    Pipeline pipeline(count, workers, blockSize, steps, first);
    return pipeline.Run();
}

}  // namespace tkx
