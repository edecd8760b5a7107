// A line of a bans file, as someone else may have written it, read the way
// the server reads it at start; and the same bytes escaped as the
// operator's text. Whatever the bytes, the reason and the name kept and the
// escaped text are valid UTF-8 without a control character (escaping them
// again changes nothing), each is at most its limit, and what the ban bans
// reads back the same from the way the file writes it.

#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "platform/Console.h"
#include "server/ops/BanList.h"

namespace {

// Text that escaping leaves as it is holds nothing a terminal could obey.
bool IsShownAsItIs(const std::string& text) {
    return platform::EscapeText(text) == text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(IsShownAsItIs(platform::EscapeText(bytes)));

    ops::Ban ban;
    std::string why;
    bool cut = false;
    if (ops::BanList::ParseLine(bytes, ban, why, cut)) {
        FUZZ_CHECK(ban.reason.size() <= ops::Ban::kMaxReasonBytes);
        FUZZ_CHECK(IsShownAsItIs(ban.reason));
        FUZZ_CHECK(ban.name.size() <= ops::Ban::kMaxNameBytes);
        FUZZ_CHECK(IsShownAsItIs(ban.name));
        FUZZ_CHECK(ban.byKey || ban.name.empty());
        ops::Ban again;
        std::string againWhy;
        bool againCut = false;
        FUZZ_CHECK(ops::BanList::ParseLine(ban.Target() + " never", again, againWhy, againCut) &&
                   again.SameTarget(ban));
    } else {
        FUZZ_CHECK(IsShownAsItIs(why));
    }
    return 0;
}
