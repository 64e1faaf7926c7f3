#pragma once

#include <string>

namespace avengine::media {

/// The names of one recording's files, which never replace an existing file: the path asked
/// for ("<folder>/<name>.mp4"), then "<name> (2).mp4", "<name> (3).mp4"... Each file takes the
/// next number after the previous one that is free; the path itself is the first when free.
/// Used by one thread at a time.
class RecordingFileSeries {
public:
    /// `path` ends in an extension (".mp4"), kept for every file.
    explicit RecordingFileSeries(const std::string& path);

    /// Creates the next free file, empty, for writing: its descriptor (the caller closes it)
    /// with `path` set, or -1 with errno set when it cannot be created.
    int createNext(std::string& path);

    /// The folder of the files ("." for a bare name).
    const std::string& folder() const { return m_folder; }

private:
    std::string m_stem;
    std::string m_extension;
    std::string m_folder;
    int m_nextNumber = 1;
};

}  // namespace avengine::media
