#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

/// Keeps every top-level window of the program (the floating chat window, the share picker,
/// message boxes, the main window) out of what the screen share broadcasts, while the teacher
/// still sees them: each window is handed to the window system's own exclusion when it has one,
/// and the rest go, as one set, to `excludeInCapture` (the capture then leaves them out itself).
///
/// Follows windows as they are shown. GUI thread; install once the application object exists.
class OwnWindowsExclusion : public QObject {
    Q_OBJECT
public:
    using ExcludeInCapture = std::function<void(std::vector<std::uint64_t>)>;

    explicit OwnWindowsExclusion(ExcludeInCapture excludeInCapture, QObject* parent = nullptr);

    /// Looks at the program's windows now (also done whenever a window is shown).
    void update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const ExcludeInCapture m_excludeInCapture;
    /// Windows the window system keeps out by itself, and those handed to the capture.
    std::set<std::uint64_t> m_excludedBySystem;
    std::set<std::uint64_t> m_excludedInCapture;
};
