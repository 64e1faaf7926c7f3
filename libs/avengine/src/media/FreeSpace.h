#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace avengine::media {

/// Reads how many bytes can still be written on the volume that holds `folder`; false when it
/// cannot tell. Called on any thread.
using FreeSpaceReader = std::function<bool(const std::string& folder, uint64_t& bytes)>;

/// The volume's own figure: what an unprivileged user may still write.
bool readVolumeFreeSpace(const std::string& folder, uint64_t& bytes);

/// A test hook, since a real disk cannot be filled on demand: the figure is the number that
/// `file` holds, read at every call, whatever the folder; the volume's own while the file
/// holds none.
FreeSpaceReader freeSpaceFromFile(std::string file);

}  // namespace avengine::media
