#include "media/FreeSpace.h"

#include <sys/statvfs.h>

#include <fstream>

namespace avengine::media {

bool readVolumeFreeSpace(const std::string& folder, uint64_t& bytes) {
    struct statvfs volume {};
    if (statvfs(folder.c_str(), &volume) != 0) {
        return false;
    }
    bytes = static_cast<uint64_t>(volume.f_bavail) * volume.f_frsize;
    return true;
}

FreeSpaceReader freeSpaceFromFile(std::string file) {
    return [file = std::move(file)](const std::string& folder, uint64_t& bytes) {
        std::ifstream figure(file);
        uint64_t value = 0;
        if (figure >> value) {
            bytes = value;
            return true;
        }
        return readVolumeFreeSpace(folder, bytes);
    };
}

}  // namespace avengine::media
