/*
 * Builds failed outcomes and words their place; FailureIn adds file and line to what Failure sets.
 */
#include "base/Outcome.h"

#include <utility>

namespace tkx {

std::string Outcome::Where() const {
    if (File.empty()) return {};
    return Line > 0 ? "in " + File + ", line " + std::to_string(Line) : "in " + File;
}

Outcome Failure(std::string message, OutcomeCode code) {
    Outcome outcome;
    outcome.Ok = false;
    outcome.Code = code;
    outcome.Message = std::move(message);
    return outcome;
}

Outcome FailureIn(std::string message, std::string file, int32_t line, OutcomeCode code) {
    Outcome outcome = Failure(std::move(message), code);
    outcome.File = std::move(file);
    outcome.Line = line;
    return outcome;
}

}  // namespace tkx
