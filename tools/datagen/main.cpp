// datagen: writes the client's game data.
//   datagen <folder>            the files under <folder>: dat/... and connection
//   datagen --preview <folder>  also pictures to look at the result with (Preview.h)
//   datagen --icon <file>       the desktop icon, a 64 x 64 PNG file
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/datagen/Bmp.h"
#include "tools/datagen/DataFormat.h"
#include "tools/datagen/GameData.h"
#include "tools/datagen/Pictures.h"
#include "tools/datagen/Png.h"
#include "tools/datagen/Preview.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--icon") == 0) {
        const datagen::Palette palette = datagen::Palette::Game();
        if (!datagen::WriteBytes(argv[2], datagen::EncodePng(datagen::DrawIcon(palette), palette,
                                                             datagen::kSpriteKey))) {
            std::fprintf(stderr, "datagen: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    bool preview = argc == 3 && std::strcmp(argv[1], "--preview") == 0;
    if (argc != 2 && !preview) {
        std::fprintf(stderr,
                     "usage: datagen [--preview] <output folder> | datagen --icon <file>\n");
        return 2;
    }
    std::string root = argv[argc - 1];
    auto files = datagen::MakeGameData();
    if (!datagen::WriteGameData(root, files)) {
        return 1;
    }
    if (preview && !datagen::WritePreviews(root, files)) {
        return 1;
    }
    return 0;
}
