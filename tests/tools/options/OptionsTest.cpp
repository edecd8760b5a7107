// A bad option or value is said on standard error and ends the program with
// status 2, before it does anything: a typo never runs a benchmark with a
// crowd of 0 or writes data into a folder called "--previwe".

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"

namespace {

// Falls back to the current folder when GWA_BIN_DIR is not set.
std::string ProgramPath(const std::string& name) {
    const char* folder = std::getenv("GWA_BIN_DIR");
    return std::string(folder ? folder : ".") + "/" + name;
}

struct BadCommand {
    const char* program;
    std::vector<std::string> arguments;
    const char* said;  // a piece of what standard error says
};

TEST(ToolOptions, ABadOptionIsSaidAndEndsWithStatusTwo) {
    // The load_generator and wake_fanout cases exist only in builds with GWA_WITH_BENCH; the
    // datagen ones are always run. Most values fail for one reason each: "x" is no number, "15x"
    // starts as one but has a letter left over, and "0" is a number out of range.
    const BadCommand cases[] = {
#ifdef GWA_WITH_BENCH
        {"load_generator", {"--crowd", "x", "--", "/bin/true"}, "--crowd wants a whole number"},
        {"load_generator", {"--crowd", "15x", "--", "/bin/true"}, "--crowd wants a whole number"},
        {"load_generator", {"--crowd", "0", "--", "/bin/true"}, "from 1 to 60000"},
        {"load_generator", {"--measure-seconds", "99999999999", "--", "/bin/true"}, "from 1"},
        {"load_generator", {"--curve", "1,50", "--", "/bin/true"}, "--curve wants crowd sizes"},
        {"load_generator", {"--server-cpus", "0,,1", "--", "/bin/true"}, "--server-cpus wants"},
        {"load_generator", {"--crowds", "5", "--", "/bin/true"}, "unrecognized option"},
        {"load_generator", {"--crowd", "5", "/bin/true"}, "the server command goes after --"},
        {"load_generator", {"--crowd", "5", "--"}, "no server command"},
        {"load_generator", {"--crowd"}, "requires an argument"},
        {"wake_fanout", {"--players", "1"}, "--players wants a whole number from 2"},
        {"wake_fanout", {"--seconds", ""}, "--seconds wants"},
        {"wake_fanout", {"extra"}, "is no option"},
#endif
        {"datagen", {"--previwe", "out"}, "unrecognized option"},
        {"datagen", {}, "no output folder"},
        {"datagen", {"one", "two"}, "one output folder, no more"},
        {"datagen", {"--icon", "a.png", "out"}, "--icon takes its file and nothing else"},
    };
    for (const BadCommand& bad : cases) {
        std::string command = bad.program;
        // This string only labels failures. The quotes make an empty argument visible as ''; the
        // program itself gets the arguments as a list, without a shell.
        for (const std::string& argument : bad.arguments) {
            command += " '" + argument + "'";
        }
        SCOPED_TRACE(command);
        platform::ChildProcess child;
        ASSERT_TRUE(child.Start(ProgramPath(bad.program), bad.arguments));
        std::string output;
        std::string error;
        // Collects what the program says before waiting for its end. The loop stops when
        // ReadOutput returns false, or after 100 reads, so a program that keeps running cannot
        // hold the test here for ever.
        for (int i = 0; i < 100 && child.ReadOutput(output, error, 100);) {
            ++i;
        }
        int exitCode = -1;
        // Fatal, because the exit status means nothing if the program has not ended.
        ASSERT_TRUE(child.WaitForExit(10000, exitCode));
        EXPECT_EQ(exitCode, 2);
        // Only a piece of the message is looked for, so the wording around it may change freely.
        EXPECT_NE(error.find(bad.said), std::string::npos) << error;
        // Standard output must stay empty: the complaint belongs on standard error, and no work
        // may have begun that prints results.
        EXPECT_EQ(output, "");
    }
}

}  // namespace
