/*
 * Turns the command line into a ClientOptions and holds the help text. The display code reads the
 * whole line first for its own options; one pass from left to right then handles the rest,
 * stepping over the display's options so that they don't count as unknown. An option with a value
 * moves the loop's index past that value. The first mistake stops the pass with a reason in error,
 * and fields set before it stay set, so the options are complete only after a true result.
 */
#include "client/app/ClientOptions.h"

#include <cstdlib>
#include <cstring>

#include "client/app/SoundSettings.h"
#include "protocol/Constants.h"

namespace client {

// The header's extern declaration lets other files link to this const pointer. The port is spliced
// in as a neighbouring string literal, so its macro has to be one; the other defaults here are
// plain text and must be kept in step with the code by hand.
const char* const kClientUsage =
    "Usage: client [--window [SCALE]] [--server HOST[:PORT]] [--data DIR]\n"
    "              [--name NAME] [--password PASSWORD] [--volume 0..100]\n"
    "              [--no-wanderers]\n"
    "Plays on the server named by --server, or else by the first word of the\n"
    "file \"connection\" (\"host\" or \"host:port\", port " GWA_DEFAULT_PORT_TEXT
    " unless given): the\n"
    "one in the current folder, else $XDG_CONFIG_HOME/gwa/connection (default\n"
    "~/.config/gwa/connection); without any, on localhost.\n"
    "The game data is read from --data, or else from the first folder found of\n"
    "\"dat\" in the current folder, $XDG_DATA_HOME/gwa/dat (default\n"
    "~/.local/share/gwa/dat) and /usr/share/gwa/dat.\n"
    "Screenshots (F12) go to the current folder, or to $XDG_PICTURES_DIR (else\n"
    "the home folder) when the current folder cannot be written.\n"
    "  --window [SCALE]      a window instead of the full screen, the picture\n"
    "                        enlarged SCALE times (1 to 8, default 2)\n"
    "  --server HOST[:PORT]  the server to play on\n"
    "  --data DIR            the folder holding the game data\n"
    "  --name NAME           the name others see (at most 19 bytes in code page\n"
    "                        932: 19 letters, or 9 Japanese characters); kept\n"
    "                        in $XDG_CONFIG_HOME/gwa/name, which the client\n"
    "                        reads when --name is not given and otherwise\n"
    "                        asks for a name on the loading screen once\n"
    "  --password PASSWORD   plays the name with the key of the name and this\n"
    "                        password, to play it from other machines too\n"
    "                        (without it: this machine's own key, kept in\n"
    "                        $XDG_CONFIG_HOME/gwa/key; the loading screen\n"
    "                        asks for one after a name it asked for)\n"
    "  --volume 0..100       the sound's volume (default 70; F4 mutes and\n"
    "                        unmutes); kept in $XDG_CONFIG_HOME/gwa/volume,\n"
    "                        which the client reads when --volume is not given\n"
    "  --no-wanderers        none of the made-up characters that wander about\n"
    "                        the world (for tests, which look at cells)\n"
    "  --headless            no screen at all, for tests (also GWA_HEADLESS=1)\n"
    "  --version             the version of the game\n"
    "  --help                this text\n";

namespace {

// The value of an option that needs one: the next argument, unless there is
// none or it is another option.
bool TakeValue(int argc, char** argv, int& i, std::string& value) {
    // The bounds test comes first, so the entry past the last argument is never read. Refusing a
    // leading "-" makes "--server --name Bob" fail at --server instead of taking "--name" as the
    // host.
    if (i + 1 >= argc || argv[i + 1][0] == '\0' || argv[i + 1][0] == '-') {
        return false;
    }
    // i is the caller's loop index: moving it here keeps the value from being read as an option
    // next. On failure neither i nor value changes.
    value = argv[++i];
    return true;
}

}  // namespace

bool ParseClientOptions(int argc, char** argv, ClientOptions& options, std::string& error) {
    // The display's own reading of --window, --headless and GWA_HEADLESS.
    options.display = platform::ParseDisplayOptions(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
            // Reading goes on after this, so "--help --bogus" still fails as a wrong command line.
            options.help = true;
        } else if (std::strcmp(option, "--version") == 0) {
            options.version = true;
        } else if (std::strcmp(option, "--headless") == 0) {
        } else if (std::strcmp(option, "--no-wanderers") == 0) {
            options.wanderers = false;
        } else if (std::strcmp(option, "--window") == 0) {
            // An optional whole number, taken by the same rule as the display's.
            if (i + 1 < argc) {
                char* end = nullptr;
                std::strtol(argv[i + 1], &end, 10);
                // Only a whole number is consumed: strtol must have read something and stopped at
                // the end of the text. "--window 3" skips the 3, while "--window 2x" leaves "2x"
                // to fail as an unknown option on the next turn. The number itself is dropped and
                // its range is not checked here.
                if (end != argv[i + 1] && *end == '\0') {
                    ++i;
                }
            }
        } else if (std::strcmp(option, "--server") == 0) {
            if (!TakeValue(argc, argv, i, options.server)) {
                error = "--server needs HOST or HOST:PORT";
                return false;
            }
        } else if (std::strcmp(option, "--name") == 0) {
            // Any text, even one that starts with "-", is a name.
            if (i + 1 >= argc) {
                error = "--name needs a name";
                return false;
            }
            options.name = argv[++i];
            // An empty name is accepted, so the flag is what tells --name "" from no --name.
            options.nameGiven = true;
        } else if (std::strcmp(option, "--password") == 0) {
            // Any text is a password, as any is a name.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                // An empty password is refused because an empty field means that none was given.
                error = "--password needs a password";
                return false;
            }
            options.password = argv[++i];
        } else if (std::strcmp(option, "--volume") == 0) {
            std::string value;
            // TakeValue runs first, so "-5" is refused for its dash before ParseVolume sees it.
            if (!TakeValue(argc, argv, i, value) || !ParseVolume(value, options.volume)) {
                error = "--volume needs a number from 0 to 100";
                return false;
            }
        } else if (std::strcmp(option, "--data") == 0) {
            if (!TakeValue(argc, argv, i, options.dataFolder)) {
                error = "--data needs a folder";
                return false;
            }
        } else {
            // Stray words end up here too, since no argument is taken without an option before it.
            error = std::string(option) + ": unknown option";
            return false;
        }
    }
    return true;
}

}  // namespace client
