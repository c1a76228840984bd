// The decoding libraries run in a child process: whatever ends the child, the caller goes on.
#include "Platform/Barcode/IsolatedRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

using namespace VexaBarcodes;

namespace
{
// The last three cases would end or unwind the test itself if their work ran in this process, so
// reaching the next case is part of the check.
TEST(IsolatedRunTest, GivesBackTheAnswerOrNothingWhenTheChildEndsAbnormally)
{
    // 3145735 bytes, an odd count, so an answer cut to whole blocks would not compare equal.
    const std::string large(3 * 1024 * 1024 + 7, 'x'); // more than a pipe holds at once
    const struct
    {
        const char* Name;
        std::function<std::string()> Work;
        // An empty string is an answer; only nullopt stands for none.
        std::optional<std::string> Expected;
    } cases[] = {
        {"answer", [] { return std::string("EAN13 4006381333931"); }, std::string("EAN13 4006381333931")},
        {"empty answer", [] { return std::string(); }, std::string()},
        {"large answer", [&] { return large; }, large},
        {"abort", []() -> std::string { std::abort(); }, std::nullopt},
        {"killed", []() -> std::string {
             std::raise(SIGKILL);
             // Not reached, since SIGKILL cannot be caught; it gives the lambda its return value.
             return "never";
         },
         std::nullopt},
        {"exception", []() -> std::string { throw std::runtime_error("failed"); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::optional<std::string> answer = RunIsolated(c.Name, c.Work);
        // Stops the test on a mismatch, as the comparison below dereferences both optionals.
        ASSERT_EQ(answer.has_value(), c.Expected.has_value());
        // Compared inside EXPECT_TRUE so that a failure prints the size, not megabytes of text.
        if (answer)
            EXPECT_TRUE(*answer == *c.Expected) << answer->size() << " bytes";
    }
}
} // namespace
