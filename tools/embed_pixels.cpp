// Build tool: turns PNG pictures into C++ arrays of premultiplied ARGB pixels, so
// the program shows its icons without decoding anything at start. Reading even
// one PNG through Qt makes it load every image-format plugin it has (libtiff,
// libwebp, ...), which costs milliseconds and a megabyte at each start.
//
//   embed_pixels OUT.cpp TABLE PICTURE.png...
//
// OUT.cpp defines `const TEmbeddedPixels TABLE[]`, ended by an entry with no
// name; each entry is named after its file without ".png".
#include <QFileInfo>
#include <QImage>
#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: embed_pixels OUT.cpp TABLE PICTURE.png...\n");
        return 2;
    }
    const std::string out = argv[1], table = argv[2];
    const std::string temporary = out + ".tmp";
    FILE *f = std::fopen(temporary.c_str(), "w");
    if (!f) {
        std::perror(temporary.c_str());
        return 1;
    }
    std::fprintf(f,
                 "// Made by embed_pixels from the pictures in resources/; do not edit.\n"
                 "#include \"Uembeddedpixels.h\"\n\nnamespace {\n");
    std::string entries;
    for (int i = 3; i < argc; ++i) {
        const QImage image = QImage(QString::fromLocal8Bit(argv[i]))
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            std::fprintf(stderr, "embed_pixels: cannot read %s\n", argv[i]);
            std::fclose(f);
            std::remove(temporary.c_str());
            return 1;
        }
        std::fprintf(f, "const uint32_t p%d[] = {", i);
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto *row = reinterpret_cast<const uint32_t *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                std::fprintf(f, "%s0x%08x,", n++ % 8 ? "" : "\n    ", unsigned(row[x]));
        }
        std::fprintf(f, "\n};\n");
        const std::string name =
            QFileInfo(QString::fromLocal8Bit(argv[i])).completeBaseName().toStdString();
        entries += "    {\"" + name + "\", " + std::to_string(image.width()) + ", " +
                   std::to_string(image.height()) + ", p" + std::to_string(i) + "},\n";
    }
    std::fprintf(f,
                 "}  // namespace\n\nextern const TEmbeddedPixels %s[] = {\n%s    {nullptr, 0, 0, "
                 "nullptr},\n};\n",
                 table.c_str(), entries.c_str());
    if (std::fclose(f) != 0 || std::rename(temporary.c_str(), out.c_str()) != 0) {
        std::perror(out.c_str());
        return 1;
    }
    return 0;
}
