// The pictures of the start-up and memory measurements: a few twelve-megapixel
// files of different kinds and shapes, and as many hard links to them as the list
// needs, so every entry is a path of its own that the catalogue really opens.
//   startup_pictures FOLDER COUNT LISTFILE
//   startup_pictures --one PATH WIDTH HEIGHT   one picture of that size
// Makes the pictures in FOLDER (once; they are kept for the next call) and writes
// LISTFILE naming COUNT of them, one line per picture as the program keeps it.
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "PictureFiles.h"

namespace {
struct Base {
    const char *name;
    int width, height;
};
constexpr Base kBases[] = {{"a.jpg", 4000, 3000}, {"b.png", 3000, 4000}, {"c.jpeg", 4240, 2830},
                           {"d.bmp", 4000, 3000}};

long FileSize(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}
}  // namespace

int main(int argc, char **argv) {
    if (argc == 5 && std::string(argv[1]) == "--one") {
        QCoreApplication app(argc, argv);
        return WritePicture(argv[2], std::atoi(argv[3]), std::atoi(argv[4])) ? 0 : 1;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FOLDER COUNT LISTFILE\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);  // finds the picture writers
    const std::string folder = std::string(argv[1]) + "/";
    const long count = std::atol(argv[2]);
    for (const Base &b : kBases)
        if (FileSize(folder + b.name) < 0 && !WritePicture(folder + b.name, b.width, b.height)) return 1;
    std::ofstream list(argv[3], std::ios::binary);
    // A file takes only so many hard links (65,000 on ext4): every 60,000 links
    // to a picture go to a copy of it of their own.
    constexpr long kLinksPerFile = 60000;
    std::vector<std::string> lines;
    for (long i = 0; i < count; ++i) {
        const Base &b = kBases[size_t(i) % std::size(kBases)];
        const long copy = i / long(std::size(kBases)) / kLinksPerFile;
        const std::string base = copy == 0 ? folder + b.name : folder + "copy" + std::to_string(copy) + "-" + b.name;
        if (FileSize(base) < 0) {
            std::ifstream from(folder + b.name, std::ios::binary);
            std::ofstream to(base, std::ios::binary);
            to << from.rdbuf();
            if (!to.good()) return 1;
        }
        const std::string link = folder + "p" + std::to_string(i) + "-" + b.name;
        if (FileSize(link) < 0 && ::link(base.c_str(), link.c_str()) != 0) return 1;
        lines.push_back(link + '\t' + std::to_string(b.width) + 'x' + std::to_string(b.height) + '\t' +
                        std::to_string(FileSize(link)) + "\r\n");
    }
    // In path order, as the program writes its list.
    std::sort(lines.begin(), lines.end());
    for (const std::string &line : lines) list << line;
    return list.good() ? 0 : 1;
}
