/*
 * Makes uniquely named temporary folders that vanish with their object, and reads and writes files
 * in binary mode so that line breaks pass unchanged.
 */
#include "TestSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device entropy;
    const fs::path base = fs::temp_directory_path();
    for (;;) {
        const fs::path dir = base / ("halvorix-test-" + std::to_string(entropy()));
        // Fails when the name is taken, so no two tests share a folder.
        if (fs::create_directory(dir)) {
            // Joining an empty name adds the trailing delimiter, which lets File() simply append a
            // name.
            FPath = (dir / "").string();
            return;
        }
    }
}

TempDir::~TempDir() {
    // With an error code remove_all does not throw on file system errors, which in a destructor
    // would end the program.
    std::error_code ignored;
    fs::remove_all(FPath, ignored);
}

bool WriteBytes(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

std::string ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
