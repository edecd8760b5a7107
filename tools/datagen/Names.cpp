#include "tools/datagen/Names.h"

#include <cctype>
#include <iterator>
#include <set>
#include <utility>

#include "tools/datagen/DataFormat.h"
#include "tools/datagen/Random.h"

namespace datagen {

namespace {

constexpr int kLatinNames = 540;
constexpr int kKatakanaNames = 120;

std::string LatinName(Rng& rng) {
    static const char* const onsets[] = {"b", "br", "c", "d", "dr", "f", "g", "gr", "h",
                                         "k", "kh", "l", "m", "n",  "p", "r", "s",  "sh",
                                         "t", "th", "v", "w", "z",  "",  "",  "el", "ar"};
    static const char* const vowels[] = {"a",  "e",  "i",  "o", "u", "ae",
                                         "ia", "ei", "ou", "y", "a", "e"};
    static const char* const codas[] = {"", "", "", "n", "r", "l", "s", "th", "nd", "rk", "m", "x"};
    static const char* const endings[] = {"ion", "wyn", "ara",  "iel", "dor", "ric", "ith", "ana",
                                          "on",  "as",  "elle", "mir", "gar", "ine", "orn", "ys"};
    std::string name;
    int syllables = rng.Between(1, 2);
    for (int i = 0; i < syllables; ++i) {
        name += onsets[rng.Below(static_cast<int>(std::size(onsets)))];
        name += vowels[rng.Below(static_cast<int>(std::size(vowels)))];
        name += codas[rng.Below(static_cast<int>(std::size(codas)))];
    }
    name += endings[rng.Below(static_cast<int>(std::size(endings)))];
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// Katakana in code page 932: the second byte after 0x83 for each mora.
std::string KatakanaName(Rng& rng) {
    static const unsigned char morae[] = {
        0x41, 0x43, 0x45, 0x47, 0x49,  // a i u e o
        0x4A, 0x4C, 0x4E, 0x50, 0x52,  // ka ki ku ke ko
        0x54, 0x56, 0x58, 0x5A, 0x5C,  // sa shi su se so
        0x5E, 0x60, 0x63, 0x65, 0x67,  // ta chi tsu te to
        0x69, 0x6A, 0x6B, 0x6C, 0x6D,  // na ni nu ne no
        0x6E, 0x71, 0x74, 0x77, 0x7A,  // ha hi fu he ho
        0x7D, 0x7E, 0x80, 0x81, 0x82,  // ma mi mu me mo
        0x84, 0x86, 0x88,              // ya yu yo
        0x89, 0x8A, 0x8B, 0x8C, 0x8D,  // ra ri ru re ro
        0x8F, 0x4B, 0x4D, 0x55, 0x57,  // wa ga gi za ji
        0x5F, 0x68, 0x6F, 0x72, 0x75,  // da do ba bi bu
    };
    const unsigned char kN = 0x93;    // the moraic n
    const char kLong[] = "\x81\x5B";  // the long-vowel mark
    std::string name;
    int count = rng.Between(2, 4);
    for (int i = 0; i < count; ++i) {
        name += '\x83';
        name += static_cast<char>(morae[rng.Below(static_cast<int>(std::size(morae)))]);
        if (i > 0 && rng.Chance(0.15)) {
            name += kLong;
        } else if (rng.Chance(0.12)) {
            name += '\x83';
            name += static_cast<char>(kN);
        }
    }
    return name;
}

}  // namespace

std::vector<std::string> MakeNames() {
    Rng rng(0x4e414d45);
    std::set<std::string> seen;
    std::vector<std::string> names;
    auto add = [&](const std::string& name) {
        if (name.size() >= 2 && name.size() <= static_cast<size_t>(kMaxNameLength) &&
            seen.insert(name).second) {
            names.push_back(name);
            return true;
        }
        return false;
    };
    for (int made = 0; made < kLatinNames;) {
        made += add(LatinName(rng)) ? 1 : 0;
    }
    for (int made = 0; made < kKatakanaNames;) {
        made += add(KatakanaName(rng)) ? 1 : 0;
    }
    // Shuffle so that the katakana names are spread among the others.
    for (size_t i = names.size() - 1; i > 0; --i) {
        size_t j = static_cast<size_t>(rng.Below(static_cast<int>(i + 1)));
        std::swap(names[i], names[j]);
    }
    return names;
}

std::string NameFileText(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        text += names[i];
        text += (i % 10 == 9 || i + 1 == names.size()) ? '\n' : ' ';
    }
    return text;
}

}  // namespace datagen
