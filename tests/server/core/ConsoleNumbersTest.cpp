/*
 * Runs each row's pieces of console input through a fresh reader and checks whether a whole zero
 * is reported, either by Feed while bytes arrive or by Finish at the end of input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/core/ConsoleLoop.h"

namespace core {
namespace {

TEST(ConsoleNumbers, OnlyAWholeZeroStopsTheServer) {
    struct Case {
        std::vector<std::string> pieces;  // as they arrive
        bool stops;
    };
    const Case cases[] = {
        {{"5\n", "7\n", "0\n"}, true},
        {{"0\n"}, true},
        {{"quit 00\n"}, true},
        {{"-0 "}, true},
        {{"0"}, true},          // at the end of the input
        {{"1", "0\n"}, false},  // one word in two pieces: 10
        {{"0x0\n", "5x0\n", "0.0\n", "+\n", "\n"}, false},
        {{"7 12345678901234567890\n"}, false},
    };
    for (const Case& c : cases) {
        ConsoleNumbers numbers;
        bool stopped = false;
        for (const std::string& piece : c.pieces) {
            stopped = stopped || numbers.Feed(piece.data(), piece.size());
        }
        // A lone "0" has no separator after it, so its row can report the stop only here.
        stopped = stopped || numbers.Finish();
        EXPECT_EQ(stopped, c.stops) << testing::PrintToString(c.pieces);
    }
}

}  // namespace
}  // namespace core
