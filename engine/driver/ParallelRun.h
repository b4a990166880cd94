#pragma once
// Observations computed by worker threads, written in file order. The reader (the calling
// thread) takes the observations' data lines in blocks of a fixed size and queues them; each
// worker takes the next block, starts its state afresh for it (the state a run has at its first
// observation), and parses, computes and formats the block's observations in order into the
// block's own buffers; the calling thread writes every finished block in file order, a few large
// writes per block. Since every block starts from the same state and is computed in order by one
// worker, the results do not depend on the number of workers. At most two blocks per worker are
// held at a time, and their buffers are reused, so memory does not grow with the number of
// observations.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "base/Outcome.h"
#include "driver/ObservationWork.h"

namespace tkx {

/// Observations per block.
inline constexpr int32_t kObservationBlock = 256;

/// A stream buffer that appends what is written to a string.
class AppendBuffer final : public std::streambuf {
public:
    explicit AppendBuffer(std::string& text) : text_(&text) {}

protected:
    int_type overflow(int_type ch) override {
        if (!traits_type::eq_int_type(ch, traits_type::eof())) text_->push_back(traits_type::to_char_type(ch));
        return traits_type::not_eof(ch);
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override {
        text_->append(data, static_cast<std::size_t>(size));
        return size;
    }

private:
    std::string* text_;
};

/// Where an observation's part of each of a block's buffers ends.
struct ObservationEnd {
    std::size_t Console = 0;
    std::size_t Trace = 0;
    std::size_t Sim = 0;
    std::size_t Det = 0;
    std::size_t La50 = 0;
    std::size_t Notes = 0;
    /// The run ends at this observation: its console text and trace are the last written.
    bool EndsRun = false;
};

/// A block of observations on its way from the reader through a worker to the writer.
struct ObservationBlock {
    ObservationBlock() = default;
    ObservationBlock(const ObservationBlock&) = delete;
    ObservationBlock& operator=(const ObservationBlock&) = delete;

    /// The number of the block's first observation and how many it holds.
    int32_t First = 0;
    int32_t Count = 0;
    /// No block follows: the input ended in this one (its last line could not be read).
    bool EndsInput = false;

    /// The data lines as read, one after the other in Raw; per line where it is and its number
    /// in the file (for messages).
    struct Line {
        std::size_t At = 0;
        std::size_t Size = 0;
        int32_t Number = 0;
        /// The file could not be read here: ReadFailure says why.
        bool Unreadable = false;
    };
    std::string Raw;
    std::vector<Line> Lines;
    Outcome ReadFailure;
    /// One job per observation where the reader parses the lines (a parameter file per
    /// observation) or the writer needs more than the bytes (criteria runs); else empty.
    std::vector<ObservationJob> Jobs;

    /// What the observations printed and traced, their rows and notes, one after the other in
    /// file order; Ends[i] is where observation First + i ends in each.
    std::string ConsoleText;
    std::string TraceLines;
    std::string Sim;
    std::string Det;
    std::string La50;
    std::string Notes;
    std::vector<ObservationEnd> Ends;
    /// Streams that append to Sim, Det and La50, for the row writers.
    AppendBuffer SimBuffer{Sim};
    AppendBuffer DetBuffer{Det};
    AppendBuffer La50Buffer{La50};
    std::ostream SimStream{&SimBuffer};
    std::ostream DetStream{&DetBuffer};
    std::ostream La50Stream{&La50Buffer};

    /// Empty again for the next observations, keeping the room of every buffer.
    void Clear();
    /// Where observation i's part of a buffer starts (the end of the one before).
    const ObservationEnd& Start(std::size_t i) const { return i == 0 ? kNone : Ends[i - 1]; }
    static const ObservationEnd kNone;
};

/// What a parallel run does with its observations.
struct ParallelSteps {
    /// Fills the cleared block (First set) with up to `count` observations: sets Count, Ends
    /// sized to it, and EndsInput when the input ends in it. Called on the calling thread, in
    /// file order.
    std::function<void(ObservationBlock& block, int32_t count)> Read;
    /// Sets a worker's state for the start of a block. Called on the worker's thread.
    std::function<void(ObservationWorker&)> StartBlock;
    /// Observation i of the block: parses, computes and formats it with the worker's state,
    /// appending to the block's buffers and setting Ends[i]; touches nothing but the worker and
    /// the block. Called on the worker's thread for i = 0, 1, ... in order; an observation that
    /// ends the run (Ends[i].EndsRun) is the block's last one computed.
    std::function<void(ObservationWorker&, ObservationBlock&, std::size_t i)> Compute;
    /// Writes observations from..to - 1 of a block; an exit status ends the run there. Called on
    /// the calling thread, in file order.
    std::function<std::optional<int>(ObservationBlock&, std::size_t from, std::size_t to)> Write;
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
