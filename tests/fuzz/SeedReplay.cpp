// Runs a fuzz target's entry point once on each file of the folders or files named on the command
// line, as the fuzzer would on its seeds, so that an ordinary (or sanitized) build checks every
// seed and every input that once crashed. Exits non-zero when a path cannot be read; a failing
// input ends the run the way it ends a fuzz run (an abort or a sanitizer report).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

namespace {

bool replay(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::printf("%s (%zu bytes)\n", file.c_str(), bytes.size());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int replayed = 0;
    bool readable = true;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        if (!fs::is_directory(argv[i], error)) {
            if (replay(argv[i])) {
                replayed += 1;
            } else {
                readable = false;
            }
            continue;
        }
        // In name order, so that a run is repeatable.
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(argv[i], error)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
        if (error) {
            std::fprintf(stderr, "cannot list %s: %s\n", argv[i], error.message().c_str());
            readable = false;
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            if (replay(file)) {
                replayed += 1;
            } else {
                readable = false;
            }
        }
    }
    std::printf("%d inputs replayed\n", replayed);
    return readable && replayed > 0 ? 0 : 1;
}
