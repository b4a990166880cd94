#pragma once
// Observations computed by worker threads, written in file order. The reader (the calling
// thread) reads the observations in blocks of a fixed size and queues them; each worker takes
// the next block, starts its state afresh for it (the state a run has at its first observation)
// and computes the block's observations in order; the calling thread writes every finished
// observation in file order as soon as those before it are written. Since every block starts
// from the same state and is computed in order by one worker, the results do not depend on the
// number of workers. At most two blocks per worker are held at a time, so memory does not grow
// with the number of observations.

#include <cstdint>
#include <functional>
#include <optional>

#include "driver/ObservationWork.h"

namespace tkx {

/// Observations per block.
inline constexpr int32_t kObservationBlock = 256;

/// What a parallel run does with its observations.
struct ParallelSteps {
    /// Reads the next observation into the job (its Number is set); a job that ends the run
    /// there is the last one read. Called on the calling thread, in file order.
    std::function<void(ObservationJob&)> Read;
    /// Sets a worker's state for the start of a block. Called on the worker's thread.
    std::function<void(ObservationWorker&)> StartBlock;
    /// Computes a job with the worker's state; touches nothing but the two. Called on the
    /// worker's thread, for every job of the block in order (also for one that ended the run
    /// when it was read, which it leaves alone).
    std::function<void(ObservationWorker&, ObservationJob&)> Compute;
    /// Writes a computed job; an exit status ends the run there. Called on the calling thread,
    /// in file order.
    std::function<std::optional<int>(ObservationJob&)> Write;
    /// Polled by the calling thread after every write and while it waits; true ends the run in
    /// order: the workers finish the observation they are computing, and every observation
    /// finished before the first unfinished one is written.
    std::function<bool()> StopRequested;
};

/// How a parallel run ended.
struct ParallelEnd {
    /// The stop request ended it; the finished observations are written.
    bool Stopped = false;
    /// The exit status a Write returned.
    std::optional<int> Status;
};

/// Runs observations first..count on the given number of worker threads (at least 1) in blocks
/// of blockSize observations from first on.
ParallelEnd RunInBlocks(int32_t count, int32_t workers, int32_t blockSize, const ParallelSteps& steps,
                        int32_t first = 1);

}  // namespace tkx
