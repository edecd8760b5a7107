/*
 * Checks a player's name and keeps it in the settings file. Names are UTF-8 in the file and code
 * page 932 in memory, so reading passes through NameFromUtf8, which converts and then leaves the
 * protocol's own rules to NameFromCp932. Both write cp932 only on success and error only on
 * failure.
 */
#include "client/app/PlayerName.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "client/app/GameLocations.h"
#include "platform/TextCodec.h"
#include "protocol/PlayerName.h"

namespace client {

namespace {

// Strips spaces only; a tab stays and is refused as a control byte in NameFromUtf8.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return "";
    }
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

size_t CountOf(const std::string& text, char ch) {
    size_t count = 0;
    for (const char c : text) {
        count += c == ch ? 1 : 0;
    }
    return count;
}

}  // namespace

bool NameFromCp932(const std::string& typed, std::string& cp932, std::string& error) {
    const std::string name = Trimmed(typed);
    const protocol::NameProblem problem = protocol::CheckPlayerName(name.data(), name.size());
    if (problem != protocol::NameProblem::None) {
        error = protocol::NameProblemText(problem);
        return false;
    }
    cp932 = name;
    return true;
}

bool NameFromUtf8(const std::string& utf8, std::string& cp932, std::string& error) {
    const std::string name = Trimmed(utf8);
    for (const char c : name) {
        // Checked before the conversion, which would keep them.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            error = protocol::NameProblemText(protocol::NameProblem::ControlByte);
            return false;
        }
    }
    // Comparing counts still allows a typed "?": "a?b" has one before and after, while a lost
    // character adds a second.
    const std::string converted = platform::Utf8ToCp932(name.data(), name.size());
    // The conversion writes "?" for what code page 932 lacks.
    if (CountOf(converted, '?') != CountOf(name, '?')) {
        error = protocol::NameProblemText(protocol::NameProblem::NotCp932);
        return false;
    }
    return NameFromCp932(converted, cp932, error);
}

// False with error untouched means there is no file to read; false with error set means the saved
// name was refused.
bool ReadSavedName(const GameLocations& locations, NameChoice& choice, std::string& error) {
    if (locations.nameFile.empty()) {
        return false;
    }
    std::ifstream file(locations.nameFile);
    if (!file) {
        return false;
    }
    std::string line;
    std::getline(file, line);
    // A file with CRLF line ends leaves the carriage return here, which would be refused as a
    // control byte.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    choice.source = NameChoice::SettingsFile;
    choice.cp932.clear();
    // A blank first line counts as a saved choice of no name: true, with cp932 empty.
    if (Trimmed(line).empty()) {
        return true;
    }
    std::string reason;
    if (!NameFromUtf8(line, choice.cp932, reason)) {
        error = locations.nameFile + ": " + reason;
        // Undoes the source set above, so a refused name does not pass for a saved choice.
        choice = NameChoice{};
        return false;
    }
    return true;
}

bool SaveName(const GameLocations& locations, const std::string& cp932) {
    if (locations.nameFile.empty()) {
        return false;
    }
    std::error_code ignored;
    // Opening the stream does not create folders; if this fails, the open fails too and the result
    // is false.
    std::filesystem::create_directories(std::filesystem::path(locations.nameFile).parent_path(),
                                        ignored);
    std::ofstream file(locations.nameFile, std::ios::trunc);
    file << platform::Cp932ToUtf8(cp932.data(), cp932.size()) << '\n';
    return static_cast<bool>(file);
}

}  // namespace client
