#pragma once

// Names the cases of a parameterised test after their `name` member:
//   INSTANTIATE_TEST_SUITE_P (Suite, Fixture, ::testing::Values (...), testsupport::CaseName());

#include <string>

namespace testsupport
{
struct CaseName
{
    template <typename Info>
    std::string operator() (const Info& testInfo) const
    {
        return std::string (testInfo.param.name);
    }
};
}   // namespace testsupport
