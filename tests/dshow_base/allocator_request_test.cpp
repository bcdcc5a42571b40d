/*
 * Runs StartingRequest over a table of allocator requests and compares all four fields of each
 * result. Unusable values are replaced one by one: an alignment of 0 or -1 becomes 1, the other
 * fields' -1 becomes 0, and usable values pass through.
 */
#include "dshow_base/allocator_request.h"

#include <gtest/gtest.h>

namespace {

using ob::ds::AllocatorRequest;
using ob::ds::StartingRequest;

struct Case {
    const char* what;
    bool given;
    AllocatorRequest in;
    AllocatorRequest out;
};

// GoogleTest finds this overload by argument type and prints the case's description in failure
// messages.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class StartingRequestTest : public testing::TestWithParam<Case> {};

TEST_P(StartingRequestTest, GivesSafeValues) {
    const Case& c = GetParam();
    const AllocatorRequest r = StartingRequest(c.given ? &c.in : nullptr);
    EXPECT_EQ(r.cBuffers, c.out.cBuffers);
    EXPECT_EQ(r.cbBuffer, c.out.cbBuffer);
    EXPECT_EQ(r.cbAlign, c.out.cbAlign);
    EXPECT_EQ(r.cbPrefix, c.out.cbPrefix);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartingRequestTest,
    testing::Values(Case{"none given", false, {}, {0, 0, 1, 0}},
                    Case{"all zero", true, {0, 0, 0, 0}, {0, 0, 1, 0}},
                    Case{"dont care", true, {-1, -1, -1, -1}, {0, 0, 1, 0}},
                    Case{"kept", true, {2, 4096, 16, 8}, {2, 4096, 16, 8}},
                    Case{"negative prefix only", true, {4, 100, 4, -1}, {4, 100, 4, 0}}),
    [](const testing::TestParamInfo<Case>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "none given"
        // becomes "none_given".
        std::string name = info.param.what;
        for (char& ch : name) {
            if (ch == ' ') {
                ch = '_';
            }
        }
        return name;
    });

} // namespace
