#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "zorvane/platform/device.h"
#include "zorvane/platform/real_device.h"

namespace {

// The real machine's seeds come from the kernel: no two alike (a repeat among these would
// have a chance of about 2^-58).
TEST(PlatformEntropy, NoTwoSeedsAlike) {
    std::set<std::uint64_t> seen;
    for (int i = 0; i < 32; ++i) seen.insert(zorvane::platform::system_entropy());
    auto real = zorvane::platform::make_real_device();
    for (int i = 0; i < 32; ++i) seen.insert(real->process().entropy());
    EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
