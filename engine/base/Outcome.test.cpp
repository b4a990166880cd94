/*
 * Checks the wording of a failure's place and the comparison of failure codes. Outcomes are made
 * through Failure and FailureIn, as producers make them, and compared by value.
 */
#include "base/Outcome.h"

#include <gtest/gtest.h>

#include <vector>

namespace tkx {
namespace {

TEST(Outcome, WhereNamesTheFileAndTheLineWhenTheyHelp) {
    struct Case {
        const char* file;
        int32_t line;
        const char* where;
    };
    for (const Case& c :
         std::vector<Case>{{"", 0, ""}, {"", 4, ""}, {"a.dat", 0, "in a.dat"}, {"a.dat", 7, "in a.dat, line 7"}}) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.line));
        EXPECT_EQ(FailureIn("m", c.file, c.line).Where(), c.where);
    }
    EXPECT_TRUE(Outcome{}.Succeeded());
    EXPECT_EQ(Outcome{}.Where(), "");
}

TEST(Outcome, CodesOfDifferentProducersNeverMatch) {
    // The same number in two producers' enums is two different kinds of failure.
    const std::vector<OutcomeCode> firsts = {SolverCode::IterationsExceeded,    ParameterFileCode::Unreadable,
                                             DatabaseFileCode::NotFound,        ObservationFileCode::Unreadable,
                                             ScriptFileCode::NotFound,          OptionsCode::EndAfterText,
                                             CriteriaCode::TooManyObservations, OutputFileCode::CannotOpen};
    // Each code listed has the number 1, so only the producer can tell two of them apart; the
    // default code has producer None and number 0.
    for (std::size_t i = 0; i < firsts.size(); ++i) {
        EXPECT_NE(firsts[i], OutcomeCode{});
        for (std::size_t j = 0; j < firsts.size(); ++j) {
            SCOPED_TRACE(std::to_string(i) + " " + std::to_string(j));
            EXPECT_EQ(firsts[i] == firsts[j], i == j);
        }
    }
    const Outcome failed = Failure("Iterations exceeded max.", SolverCode::IterationsExceeded);
    EXPECT_FALSE(failed.Ok);
    EXPECT_EQ(failed.Code, SolverCode::IterationsExceeded);
    // Both have number 1 and differ by producer; the next pair shares the producer and differs by
    // number, 1 against 2.
    EXPECT_NE(failed.Code, OptionsCode::EndAfterText);
    EXPECT_NE(failed.Code, SolverCode::SingularMatrix);
}

}  // namespace
}  // namespace tkx
