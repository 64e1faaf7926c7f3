/*
 * Provides the free-space readers for recordings: the filesystem's available figure for a folder,
 * or a reader that prefers a number read from a file.
 */
#include "media/FreeSpace.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace avengine::media {

bool readVolumeFreeSpace(const std::string& folder, uint64_t& bytes) {
    std::error_code error;
    const std::filesystem::space_info volume = std::filesystem::space(folder, error);
    if (error) {
        return false;
    }
    bytes = static_cast<uint64_t>(volume.available);
    return true;
}

FreeSpaceReader freeSpaceFromFile(std::string file) {
    return [file = std::move(file)](const std::string& folder, uint64_t& bytes) {
        std::ifstream figure(file);
        uint64_t value = 0;
        // A missing, empty or non-numeric file falls back to the volume's own figure.
        if (figure >> value) {
            bytes = value;
            return true;
        }
        return readVolumeFreeSpace(folder, bytes);
    };
}

}  // namespace avengine::media
