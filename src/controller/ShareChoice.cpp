/*
 * Converts a share choice between three forms: a listed capture source, a one-line text kept in
 * the settings, and a capture target. forSource and forRegion build a choice from the teacher's
 * pick, toText and fromText write it and read it back, and resolve looks it up again among the
 * sources listed now. Input that does not parse, or a source that is gone, ends as the
 * primary-monitor default rather than as an error.
 */
#include "controller/ShareChoice.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr char kMonitorPrefix[] = "monitor:";
constexpr char kWindowPrefix[] = "window:";
constexpr char kRegionPrefix[] = "region:";

// On a match, fills `rest` with the text after the prefix. On a mismatch, `rest` is left as it
// was.
bool startsWith(const std::string& text, const char* prefix, std::string& rest) {
    const std::string head(prefix);
    if (text.compare(0, head.size(), head) != 0) {
        return false;
    }
    rest = text.substr(head.size());
    return true;
}

// Overlap test with right and bottom exclusive. A region with left 1920 beside a monitor at left 0
// and width 1920 gives 1920 < 1920, which is false, so they do not overlap.
bool overlaps(const ShareChoice& region, const avengine::AVCaptureSource& monitor) {
    return region.left < monitor.left + monitor.width && monitor.left < region.right &&
           region.top < monitor.top + monitor.height && monitor.top < region.bottom;
}

// The INI file keeps one line per value, and the tab separates the window's program from its
// title: neither may carry them.
std::string oneLine(std::string text, bool keepTabs) {
    for (char& c : text) {
        if (c == '\r' || c == '\n' || (!keepTabs && c == '\t')) {
            c = ' ';
        }
    }
    return text;
}

// Only the kind is set. The source id stays at its default, which stands for the primary monitor.
avengine::AVCaptureTarget primaryMonitor() {
    avengine::AVCaptureTarget target;
    target.kind = avengine::AVCaptureTarget::Monitor;
    return target;
}
}  // namespace

ShareChoice ShareChoice::forSource(const avengine::AVCaptureSource& source) {
    ShareChoice choice;
    if (source.kind == avengine::AVCaptureSource::Window) {
        choice.kind = Kind::Window;
        choice.name = source.application;
        choice.title = source.title;
    } else if (!source.primary) {
        choice.kind = Kind::Monitor;
        choice.name = source.title;
    }
    return choice;
}

ShareChoice ShareChoice::forRegion(int left, int top, int right, int bottom) {
    ShareChoice choice;
    // A zero or inverted rectangle keeps the default. For example, forRegion(10, 10, 10, 50) gives
    // the primary monitor.
    if (right > left && bottom > top) {
        choice.kind = Kind::Region;
        choice.left = left;
        choice.top = top;
        choice.right = right;
        choice.bottom = bottom;
    }
    return choice;
}

std::string ShareChoice::toText() const {
    switch (kind) {
        case Kind::Monitor:
            return kMonitorPrefix + oneLine(name, false);
        case Kind::Window:
            // A tab inside the title is kept, because fromText splits only at the first tab, so
            // the title still reads back whole.
            return kWindowPrefix + oneLine(name, false) + '\t' + oneLine(title, true);
        case Kind::Region:
            return kRegionPrefix + std::to_string(left) + ',' + std::to_string(top) + ',' +
                   std::to_string(right) + ',' + std::to_string(bottom);
        case Kind::PrimaryMonitor:
            break;
    }
    return std::string();
}

ShareChoice ShareChoice::fromText(const std::string& text) {
    std::string rest;
    ShareChoice choice;
    // "monitor:" with nothing after it is not a named monitor, so it falls through to the default.
    if (startsWith(text, kMonitorPrefix, rest) && !rest.empty()) {
        choice.kind = Kind::Monitor;
        choice.name = rest;
    } else if (startsWith(text, kWindowPrefix, rest)) {
        const std::size_t tab = rest.find('\t');
        // tab > 0 requires a program name. The title after the tab may be empty.
        if (tab != std::string::npos && tab > 0) {
            choice.kind = Kind::Window;
            choice.name = rest.substr(0, tab);
            choice.title = rest.substr(tab + 1);
        }
    } else if (startsWith(text, kRegionPrefix, rest)) {
        int left = 0, top = 0, right = 0, bottom = 0;
        char tail = 0;
        // The trailing %c makes any extra text count as a fifth field. "region:0,0,800,600" gives
        // 4 and is accepted; "region:0,0,800,600x" gives 5 and falls back to the primary monitor.
        if (std::sscanf(rest.c_str(), "%d,%d,%d,%d%c", &left, &top, &right, &bottom, &tail) == 4) {
            choice = forRegion(left, top, right, bottom);
        }
    }
    return choice;
}

avengine::AVCaptureTarget ShareChoice::resolve(
    const std::vector<avengine::AVCaptureSource>& sources) const {
    using Source = avengine::AVCaptureSource;
    // Starts from the fallback, so every case that finds nothing just breaks out and returns the
    // primary monitor.
    avengine::AVCaptureTarget target = primaryMonitor();
    const auto findSource = [&](auto matches) {
        return std::find_if(sources.begin(), sources.end(), matches);
    };
    switch (kind) {
        case Kind::Monitor: {
            const auto found = findSource([&](const Source& source) {
                return source.kind == Source::Monitor && source.title == name;
            });
            if (found != sources.end()) {
                target.sourceId = found->id;
            }
            break;
        }
        case Kind::Window: {
            // The program's window with the same title, else its topmost one (a charting program's
            // title often names the symbol on show, which changes between broadcasts).
            auto found = findSource([&](const Source& source) {
                return source.kind == Source::Window && source.application == name &&
                       source.title == title;
            });
            // The second search matches the program alone and takes the first hit in list order.
            if (found == sources.end()) {
                found = findSource([&](const Source& source) {
                    return source.kind == Source::Window && source.application == name;
                });
            }
            if (found != sources.end()) {
                target.kind = avengine::AVCaptureTarget::Window;
                target.sourceId = found->id;
            }
            break;
        }
        case Kind::Region: {
            // A region is kept only while part of it still lies on some listed monitor. Otherwise,
            // for example after a monitor was unplugged, it would capture nothing.
            const bool onAMonitor = std::any_of(
                sources.begin(), sources.end(),
                [&](const Source& s) { return s.kind == Source::Monitor && overlaps(*this, s); });
            if (onAMonitor) {
                target.kind = avengine::AVCaptureTarget::Region;
                target.left = left;
                target.top = top;
                target.right = right;
                target.bottom = bottom;
            }
            break;
        }
        case Kind::PrimaryMonitor:
            break;
    }
    return target;
}

// Compares every field whatever the kind. ShareSources uses this to skip storing a choice equal to
// the remembered one.
bool ShareChoice::operator==(const ShareChoice& other) const {
    return kind == other.kind && name == other.name && title == other.title && left == other.left &&
           top == other.top && right == other.right && bottom == other.bottom;
}
