/*
 * Turns typed bytes into commands run one after another on the calling thread; returning is how
 * the loop tells its caller to stop the server.
 */
#include "server/core/ConsoleLoop.h"

#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/StopSignals.h"

namespace core {
namespace {

// Runs the lines; true once one of them stops the server.
bool RunLines(Commands& commands, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const Commands::Answer answer = commands.Run(line);
        const std::string text = answer.UnloggedText();
        if (!text.empty()) {
            platform::ConsoleEventAsIs(text);
        }
        // Checked after printing, so the stopping command's answer still appears; lines behind it
        // are dropped: of "stop" and "who" read together, "who" never runs.
        if (answer.stop) {
            return true;
        }
    }
    return false;
}

}  // namespace

void RunConsoleLoop(Commands& commands) {
    // Outlives each read, since a line may come in pieces: "wh", then "o" and a line end, make one
    // "who".
    ConsoleLines console;
    bool inputOpen = true;
    char bytes[256];
    std::vector<std::string> lines;
    for (;;) {
        size_t count = 0;
        lines.clear();
        switch (platform::WaitForConsoleInput(bytes, sizeof bytes, count, inputOpen)) {
            case platform::ConsoleInput::Bytes:
                console.Feed(bytes, count, lines);
                if (RunLines(commands, lines)) {
                    return;
                }
                break;
            case platform::ConsoleInput::EndOfInput:
                console.Finish(lines);
                if (RunLines(commands, lines)) {
                    return;
                }
                inputOpen = false;
                break;
            case platform::ConsoleInput::StopSignal:
                // A half-typed line is discarded, not run.
                return;
        }
    }
}

}  // namespace core
