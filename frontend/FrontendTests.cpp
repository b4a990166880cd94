// Runs the front end's Qt Test suites: `frontend_tests <Suite> [Qt Test options]` runs one suite,
// `frontend_tests` all of them.

#include <QApplication>
#include <QTest>
#include <cstring>
#include <memory>

#include "frontend/TestSupport.h"

namespace {
struct Suite {
    const char* Name;
    QObject* (*Make)();
};
const Suite kSuites[] = {
    {"InputFileTest", tkx::test::MakeInputFileTest},
    {"ProjectFileTest", tkx::test::MakeProjectFileTest},
    {"ResultImportTest", tkx::test::MakeResultImportTest},
    {"CsvImportTest", tkx::test::MakeCsvImportTest},
    {"RunFilesTest", tkx::test::MakeRunFilesTest},
    {"MainFormTest", tkx::test::MakeMainFormTest},
    {"RunTest", tkx::test::MakeRunTest},
};
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const char* wanted = argc > 1 && argv[1][0] != '-' ? argv[1] : nullptr;
    std::vector<char*> args{argv[0]};
    for (int i = wanted != nullptr ? 2 : 1; i < argc; ++i) args.push_back(argv[i]);
    int failures = 0;
    bool found = false;
    for (const Suite& suite : kSuites) {
        if (wanted != nullptr && std::strcmp(wanted, suite.Name) != 0) continue;
        found = true;
        std::unique_ptr<QObject> test(suite.Make());
        failures += QTest::qExec(test.get(), static_cast<int>(args.size()), args.data());
    }
    if (!found) {
        std::fprintf(stderr, "No test suite named %s\n", wanted);
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
