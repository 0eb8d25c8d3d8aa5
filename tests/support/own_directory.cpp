// Every run of the test program works in a directory of its own: what the door writes to its
// current directory ($door.err, a trace file, a relative host file name) never lands in the
// build tree, and test programs running at the same time never share such a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "support/temp_dir.h"

namespace {

class OwnDirectory final : public ::testing::Environment {
public:
    void SetUp() override {
        before_ = std::filesystem::current_path();
        dir_ = testing_support::make_temp_dir("zor-tests");
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::current_path(before_, ignored);
        std::filesystem::remove_all(dir_, ignored);
    }

private:
    std::filesystem::path before_, dir_;
};

[[maybe_unused]] ::testing::Environment* const own_directory =
    ::testing::AddGlobalTestEnvironment(new OwnDirectory);

}  // namespace
