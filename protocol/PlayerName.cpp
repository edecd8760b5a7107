/*
 * Judges, explains and folds player names as code page 932 bytes, keeping no state between calls.
 * CheckPlayerName returns a NameProblem, which NameProblemText turns into fixed English text;
 * FoldName builds the comparison form without validating. Both scans step over a lead byte and its
 * trail together, since a trail can have the value of an ASCII letter.
 */
#include "protocol/PlayerName.h"

namespace protocol {
namespace {

bool IsCp932TrailByte(uint8_t byte) {
    return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

// One-byte characters: ASCII and the half-width katakana.
bool IsCp932SingleByte(uint8_t byte) {
    return (byte >= 0x20 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xDF);
}

}  // namespace

bool HasControlByte(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (IsControlByte(static_cast<uint8_t>(text[i]))) {
            return true;
        }
    }
    return false;
}

static_assert(kMaxPlayerNameLength == 19, "the reason below names the limit");

// The first bad byte decides the result, and length is judged only after the scan: a 25-byte name
// whose one fault inside is a tab gives ControlByte, not TooLong. Length 0 skips the loop and
// gives Blank.
NameProblem CheckPlayerName(const char* text, size_t length) {
    bool blank = true;
    NameProblem found = NameProblem::None;
    for (size_t i = 0; i < length && found == NameProblem::None; ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if (IsControlByte(byte)) {
            found = NameProblem::ControlByte;
        } else if (IsCp932LeadByte(byte)) {
            // The bounds test comes first, so a lead byte at the very end is refused without
            // reading past the text.
            if (i + 1 >= length || !IsCp932TrailByte(static_cast<uint8_t>(text[i + 1]))) {
                found = NameProblem::NotCp932;
            }
            // Judged alone, a valid trail such as 0x80 would be refused as NotCp932.
            ++i;
            blank = false;
        } else if (!IsCp932SingleByte(byte)) {
            found = NameProblem::NotCp932;
        } else if (byte != ' ') {
            blank = false;
        }
    }
    if (found != NameProblem::None) {
        return found;
    }
    if (length > kMaxPlayerNameLength) {
        return NameProblem::TooLong;
    }
    return blank ? NameProblem::Blank : NameProblem::None;
}

const char* NameProblemText(NameProblem problem) {
    switch (problem) {
        case NameProblem::None:
            return "a good name";
        case NameProblem::Blank:
            return "the name is empty";
        case NameProblem::TooLong:
            return "the name is longer than 19 bytes of code page 932";
        case NameProblem::ControlByte:
            return "the name holds a control character";
        case NameProblem::NotCp932:
            return "the name holds a character code page 932 does not have";
    }
    return "";
}

std::string FoldName(std::string_view name) {
    // No trail byte is a space, so spaces at either end are never part of
    // a two-byte character.
    const size_t first = name.find_first_not_of(' ');
    // With two spaces before "Bob" and one after, first is 2 and the last match 4, which keeps 3
    // bytes.
    name = first == std::string_view::npos
               ? std::string_view{}
               : name.substr(first, name.find_last_not_of(' ') - first + 1);
    std::string folded(name);
    for (size_t i = 0; i < folded.size(); ++i) {
        const auto byte = static_cast<uint8_t>(folded[i]);
        if (IsCp932LeadByte(byte)) {
            ++i;  // the trail byte may look like a letter; it is not one
        } else if (byte >= 'A' && byte <= 'Z') {
            folded[i] = static_cast<char>(byte - 'A' + 'a');
        }
    }
    return folded;
}

}  // namespace protocol
