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

const ObservationEnd ObservationBlock::kNone{};

void ObservationBlock::Clear() {
    First = 0;
    Count = 0;
    EndsInput = false;
    Raw.clear();
    Lines.clear();
    ReadFailure = Outcome{};
    ConsoleText.clear();
    TraceLines.clear();
    Sim.clear();
    Det.clear();
    La50.clear();
    Notes.clear();
    Ends.clear();
}

namespace {

// How often the calling thread looks at the stop request while it waits for a worker.
constexpr auto kStopPoll = std::chrono::milliseconds(20);

struct Slot {
    ObservationBlock block;
    /// Observations computed, from the first on, and whether the worker is through with the
    /// block (all computed, or one ended the run); guarded by the pipeline's mutex.
    std::size_t done = 0;
    bool finished = false;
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
    // A cleared block, one written before when there is one.
    Slot* TakeSlot() {
        if (free_.empty()) {
            slots_.push_back(std::make_unique<Slot>());
            return slots_.back().get();
        }
        Slot* slot = free_.back();
        free_.pop_back();
        slot->block.Clear();
        slot->done = 0;
        slot->finished = false;
        return slot;
    }

    // Reads blocks until the window holds two per worker or the observations end.
    void ReadAhead() {
        while (!readEnded_ && window_.size() < static_cast<std::size_t>(2 * workers_)) {
            Slot* slot = TakeSlot();
            ObservationBlock& block = slot->block;
            block.First = nextRead_;
            steps_.Read(block, std::min(blockSize_, count_ - nextRead_ + 1));
            nextRead_ += block.Count;
            if (block.EndsInput || nextRead_ > count_) readEnded_ = true;
            if (block.Count == 0) {
                free_.push_back(slot);
                break;
            }
            window_.push_back(slot);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                queue_.push_back(slot);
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
            Slot* slot = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                workReady_.wait(lock, [this] { return stop_ || queueClosed_ || !queue_.empty(); });
                if (stop_ || queue_.empty()) return;
                slot = queue_.front();
                queue_.pop_front();
            }
            if (worker == nullptr) worker = std::make_unique<ObservationWorker>();
            steps_.StartBlock(*worker);
            ObservationBlock& block = slot->block;
            const std::size_t count = static_cast<std::size_t>(block.Count);
            for (std::size_t i = 0; i < count; ++i) {
                if (stopFlag_.load(std::memory_order_relaxed)) return;
                steps_.Compute(*worker, block, i);
                const bool last = i + 1 == count || block.Ends[i].EndsRun;
                bool wake = false;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    slot->done = i + 1;
                    slot->finished = last;
                    wake = last && waitSlot_ == slot;
                }
                if (wake) jobDone_.notify_one();
                // The writer may take the block back once it is finished.
                if (last) break;
            }
        }
    }

    // Waits until the worker is through with the block; false when a stop was requested first.
    bool WaitFor(Slot& slot) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (slot.finished) return true;
        waitSlot_ = &slot;
        bool stopped = false;
        while (!slot.finished) {
            if (jobDone_.wait_for(lock, kStopPoll) == std::cv_status::timeout) {
                lock.unlock();
                const bool stop = steps_.StopRequested();
                lock.lock();
                if (stop) {
                    stopped = true;
                    break;
                }
            }
        }
        waitSlot_ = nullptr;
        return !stopped;
    }

    ParallelEnd WriteAll() {
        ReadAhead();
        while (!window_.empty()) {
            Slot& slot = *window_.front();
            if (!WaitFor(slot)) return {true, std::nullopt};
            std::size_t done = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                done = slot.done;
            }
            if (std::optional<int> status = steps_.Write(slot.block, 0, done)) return {false, status};
            written_ = done;
            if (steps_.StopRequested()) return {true, std::nullopt};
            Release();
            ReadAhead();
        }
        return {};
    }

    // The front block is written: its room serves a block read later.
    void Release() {
        free_.push_back(window_.front());
        window_.pop_front();
        written_ = 0;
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

    // After a stop, with every worker ended: the observations finished before the first
    // unfinished one.
    std::optional<int> WriteFinished() {
        while (!window_.empty()) {
            Slot& slot = *window_.front();
            if (written_ < slot.done) {
                if (std::optional<int> status = steps_.Write(slot.block, written_, slot.done)) return status;
            }
            if (slot.done < static_cast<std::size_t>(slot.block.Count)) return std::nullopt;
            Release();
        }
        return std::nullopt;
    }

    const int32_t count_;
    const int32_t workers_;
    const int32_t blockSize_;
    const ParallelSteps& steps_;

    // The calling thread's: every block made, those free for reading, the blocks read and not
    // yet written, the observations of the front block written, the next observation to read.
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<Slot*> free_;
    std::deque<Slot*> window_;
    std::size_t written_ = 0;
    int32_t nextRead_ = 1;
    bool readEnded_ = false;

    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable jobDone_;
    // Guarded by mutex_: blocks no worker has taken, no more blocks will come, the run ends.
    std::deque<Slot*> queue_;
    bool queueClosed_ = false;
    // The block the writer waits for; null when it does not.
    const Slot* waitSlot_ = nullptr;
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
