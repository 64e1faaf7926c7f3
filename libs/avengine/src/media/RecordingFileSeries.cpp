/*
 * At construction the path is split into stem, extension and folder; createNext then tries
 * numbered names in order, creating each exclusively.
 */
#include "media/RecordingFileSeries.h"

#include <fcntl.h>

#include <cerrno>
#include <climits>

namespace avengine::media {

RecordingFileSeries::RecordingFileSeries(const std::string& path) {
    // The last dot splits "/rec/a.b.mp4" into "/rec/a.b" and ".mp4".
    const size_t dot = path.rfind('.');
    m_stem = path.substr(0, dot);
    m_extension = path.substr(dot);
    const size_t slash = path.rfind('/');
    // "/x.mp4" gives "/" and "x.mp4" gives ".".
    m_folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

int RecordingFileSeries::createNext(std::string& path) {
    while (m_nextNumber < INT_MAX) {
        const int number = m_nextNumber++;
        const std::string candidate =
            number == 1 ? m_stem + m_extension
                        : m_stem + " (" + std::to_string(number) + ")" + m_extension;
        // O_EXCL: a file that appeared meanwhile, from any program, is never written over.
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            path = candidate;
            return fd;
        }
        // Any error other than an existing file ends the search; that number is used up.
        if (errno != EEXIST) {
            return -1;
        }
    }
    // Every number up to INT_MAX was taken.
    errno = EEXIST;
    return -1;
}

}  // namespace avengine::media
