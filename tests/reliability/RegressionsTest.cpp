// Every input that once made a fuzz target crash, hang or read out of bounds, replayed through
// the same target (regressions/<target>/<input>). The sanitizer build shows what a plain
// build might not.
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "ReliabilitySupport.h"
#include "TestSupport.h"
#include "targets/FuzzTargets.h"

namespace ddfuzz {
void PrintTo(const Target& target, std::ostream* os) {
    *os << target.name;
}
}  // namespace ddfuzz

namespace {

namespace fs = std::filesystem;

const fs::path kRegressions = fs::path(DD_SOURCE_DIR) / "tests/reliability/regressions";

TEST(FuzzRegressions, EveryFolderNamesATarget) {
    ASSERT_TRUE(fs::is_directory(kRegressions));
    for (const auto& entry : fs::directory_iterator(kRegressions))
        EXPECT_NE(ddfuzz::FindTarget(entry.path().filename().string()), nullptr) << entry.path();
}

class FuzzRegressions : public ::testing::TestWithParam<ddfuzz::Target> {};

TEST_P(FuzzRegressions, SavedInputsRunThrough) {
    const fs::path dir = kRegressions / GetParam().name;
    std::set<fs::path> inputs;  // in name order, for a reproducible run
    if (fs::is_directory(dir))
        for (const auto& entry : fs::directory_iterator(dir)) inputs.insert(entry.path());
    // Some of them once hung: each must return, with room for the sanitizer builds.
    reliability::Watchdog watchdog;
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.string());
        const std::vector<std::uint8_t> bytes = ddtest::ReadFile(input.string());
        const bool peaks = reliability::ResetPeakResident();
        const long before = reliability::ResidentKb();
        watchdog.Arm(input.string(), std::chrono::seconds(60));
        EXPECT_EQ(GetParam().run(bytes.data(), bytes.size()), 0);
        watchdog.Disarm();
        // Some once asked for gigabytes.
        const long grown =
            (peaks ? reliability::PeakResidentKb() : reliability::ResidentKb()) - before;
        EXPECT_LT(grown, (reliability::UnderSanitizer() ? 768 : 256) * 1024)
            << "kB more resident memory";
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions, ::testing::ValuesIn(ddfuzz::Targets()),
                         [](const ::testing::TestParamInfo<ddfuzz::Target>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
