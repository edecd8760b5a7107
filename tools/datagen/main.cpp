// datagen: writes the client's game data.
//   datagen <folder>            the files under <folder>: dat/... and connection
//   datagen --preview <folder>  also pictures to look at the result with (Preview.h)
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/datagen/GameData.h"
#include "tools/datagen/Preview.h"

int main(int argc, char** argv) {
    bool preview = argc == 3 && std::strcmp(argv[1], "--preview") == 0;
    if (argc != 2 && !preview) {
        std::fprintf(stderr, "usage: datagen [--preview] <output folder>\n");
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
