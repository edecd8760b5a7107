// datagen: writes the client's game data.
//   datagen <folder>            the files under <folder>: dat/... and connection
//   datagen --preview <folder>  also pictures to look at the result with (Preview.h)
//   datagen --icon <file>       the desktop icon, a 64 x 64 PNG file
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/datagen/Bmp.h"
#include "tools/datagen/DataFormat.h"
#include "tools/datagen/GameData.h"
#include "tools/datagen/Pictures.h"
#include "tools/datagen/Png.h"
#include "tools/datagen/Preview.h"

namespace {

[[noreturn]] void Usage() {
    std::fprintf(stderr, "usage: datagen [--preview] <output folder> | datagen --icon <file>\n");
    std::exit(2);
}

bool WriteIcon(const char* path) {
    const datagen::Palette palette = datagen::Palette::Game();
    if (!datagen::WriteBytes(
            path, datagen::EncodePng(datagen::DrawIcon(palette), palette, datagen::kSpriteKey))) {
        std::fprintf(stderr, "datagen: cannot write %s\n", path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const option table[] = {{"preview", no_argument, nullptr, 'p'},
                            {"icon", required_argument, nullptr, 'i'},
                            {nullptr, 0, nullptr, 0}};
    bool preview = false;
    const char* icon = nullptr;
    for (int code; (code = getopt_long(argc, argv, "", table, nullptr)) != -1;) {
        if (code == 'p') {
            preview = true;
        } else if (code == 'i') {
            icon = optarg;
        } else {
            Usage();  // getopt_long has said what was wrong
        }
    }
    const int words = argc - optind;
    if (icon != nullptr) {
        if (preview || words != 0) {
            std::fprintf(stderr, "datagen: --icon takes its file and nothing else\n");
            Usage();
        }
        return WriteIcon(icon) ? 0 : 1;
    }
    if (words != 1) {
        std::fprintf(stderr, "datagen: %s\n",
                     words == 0 ? "no output folder" : "one output folder, no more");
        Usage();
    }
    const std::string root = argv[optind];
    auto files = datagen::MakeGameData();
    if (!datagen::WriteGameData(root, files)) {
        return 1;
    }
    if (preview && !datagen::WritePreviews(root, files)) {
        return 1;
    }
    return 0;
}
