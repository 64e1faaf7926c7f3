#pragma once

#include <avengine/AVDevice.h>
#include <string>
#include <vector>

/// What the teacher chose to share, in the form that outlives the program: a monitor by its
/// name, a window by its program and title (window numbers die with the window), or a region
/// of the desktop. The default is the whole primary monitor.
///
/// A value type; texts are UTF-8.
struct ShareChoice {
    enum class Kind { PrimaryMonitor, Monitor, Window, Region };

    Kind kind = Kind::PrimaryMonitor;
    /// Monitor: its name. Window: its program (class).
    std::string name;
    /// Window: its title.
    std::string title;
    /// Region: desktop pixels, right and bottom exclusive.
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    /// The choice of a listed monitor or window.
    static ShareChoice forSource(const avengine::AVCaptureSource& source);
    /// A region; empty when the rectangle is (the primary monitor then).
    static ShareChoice forRegion(int left, int top, int right, int bottom);

    /// The one-line text config.ini keeps: "" for the primary monitor, "monitor:<name>",
    /// "window:<program>" TAB "<title>", "region:<left>,<top>,<right>,<bottom>".
    std::string toText() const;
    /// Reads toText's form; anything else is the primary monitor.
    static ShareChoice fromText(const std::string& text);

    /// The capture target that shows this choice among the sources listed now: the monitor of
    /// that name; the window of that program with that title, else the program's topmost window;
    /// a region that still overlaps a monitor. Otherwise (gone, or the default) the primary
    /// monitor.
    avengine::AVCaptureTarget resolve(const std::vector<avengine::AVCaptureSource>& sources) const;

    bool operator==(const ShareChoice& other) const;
};
