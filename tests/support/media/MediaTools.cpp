/*
 * Runs ffprobe and ffmpeg as child processes for media tests. spawn() forks and execs each command
 * under the timeout program, with standard input and standard error on /dev/null. runTool()
 * captures standard output through a pipe and reaps the child, and the probe functions parse that
 * output. Publisher keeps one spawned ffmpeg running in the background and reaps it in wait() or
 * stop().
 */
#include "MediaTools.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

namespace mediatest {

namespace {

/// Longest a background publisher runs: more than any test needs.
constexpr int kPublisherLimitSeconds = 120;

// The parent's id is taken before fork so the child can tell whether the parent already died
// before prctl took effect, when no death signal would ever come.
pid_t spawn(const std::vector<std::string>& args, int outputFd) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // Nothing of it may outlive a test process that dies.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            _exit(127);
        }
        // /dev/null as standard input keeps a tool from waiting for input; an outputFd of -1 drops
        // standard output too.
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(outputFd >= 0 ? outputFd : null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails; 127 is the status a shell gives for a command it cannot
        // run.
        _exit(127);
    }
    return pid;
}

// Waits again when a signal interrupts waitpid; a child ended by a signal, as after stop()'s
// SIGTERM, gives -1 instead of an exit code.
int reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// With -k 5, timeout sends SIGKILL 5 seconds after its first signal if the command still runs;
// underTimeout(20, {"ffprobe", url}) gives {"timeout", "-k", "5", "20", "ffprobe", url}.
std::vector<std::string> underTimeout(int seconds, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"timeout", "-k", "5", std::to_string(seconds)};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

}  // namespace

ToolResult runTool(const std::vector<std::string>& args, int seconds) {
    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = spawn(underTimeout(seconds, args), fds[1]);
    // Once the parent's write end is closed, the child holds the only one, so read() sees end of
    // file when the child exits instead of blocking for ever.
    close(fds[1]);
    ToolResult result;
    char buffer[4096];
    ssize_t got = 0;
    // All output is read before reaping, so a child with much output never blocks on a full pipe
    // while the parent waits for it.
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) {
        result.output.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
    result.status = reap(pid);
    return result;
}

// ffprobe takes -rw_timeout in microseconds, so network reads give up after 10 seconds, within the
// overall `seconds` limit.
ProbedStream probeStream(const std::string& url, int seconds) {
    // One line per track: "codec_type=video|codec_name=h264|width=1280|height=720".
    const ToolResult result =
        runTool({"ffprobe", "-v", "error", "-rw_timeout", "10000000", "-show_entries",
                 "stream=codec_type,codec_name,width,height", "-of", "compact=p=0", url},
                seconds);
    ProbedStream probed;
    if (result.status != 0) {
        return probed;
    }
    std::istringstream lines(result.output);
    std::string line;
    // Each line is split on '|' into key=value pairs;
    // "codec_type=video|codec_name=h264|width=1280|height=720" gives videoCodec "h264" and
    // 1280x720. With several video tracks, the last one wins.
    while (std::getline(lines, line)) {
        std::map<std::string, std::string> entries;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '|')) {
            const size_t equals = field.find('=');
            if (equals != std::string::npos) {
                entries[field.substr(0, equals)] = field.substr(equals + 1);
            }
        }
        // operator[] yields an empty string for a missing key, so a missing width becomes 0
        // through atoi.
        if (entries["codec_type"] == "video") {
            probed.found = true;
            probed.videoCodec = entries["codec_name"];
            probed.width = std::atoi(entries["width"].c_str());
            probed.height = std::atoi(entries["height"].c_str());
        } else if (entries["codec_type"] == "audio") {
            probed.found = true;
            probed.audioCodec = entries["codec_name"];
        }
    }
    return probed;
}

std::set<std::string> probeCodecs(const std::string& url, int seconds) {
    const ProbedStream probed = probeStream(url, seconds);
    std::set<std::string> codecs;
    // The video and audio codec names go into a set, so an empty name is skipped and two equal
    // names count once.
    for (const std::string& codec : {probed.videoCodec, probed.audioCodec}) {
        if (!codec.empty()) {
            codecs.insert(codec);
        }
    }
    return codecs;
}

double probeDuration(const std::string& path) {
    const ToolResult result = runTool({"ffprobe", "-v", "error", "-show_entries", "format=duration",
                                       "-of", "default=noprint_wrappers=1:nokey=1", path},
                                      20);
    // The output is the bare number, as noprint_wrappers and nokey leave it; a failed run gives
    // -1.
    return result.status == 0 ? std::atof(result.output.c_str()) : -1;
}

PlayedFile playFile(const std::string& path) {
    PlayedFile played;
    played.codecs = probeCodecs(path, 20);
    const ToolResult packets = runTool({"ffprobe", "-v", "error", "-show_entries",
                                        "packet=pts_time,duration_time", "-of", "csv=p=0", path},
                                       60);
    if (packets.status != 0) {
        return played;
    }
    // Extreme starting values let the first parsed packet set both ends.
    double first = 1e18;
    double last = -1e18;
    std::istringstream lines(packets.output);
    std::string line;
    while (std::getline(lines, line)) {
        double pts = 0;
        double duration = 0;
        // A line with a time but no duration still counts, with duration 0; a line whose first
        // field is not a number is skipped.
        if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) >= 1) {
            first = std::min(first, pts);
            last = std::max(last, pts + duration);
        }
    }
    // Packets at 0.00 and 9.96, each lasting 0.04, give 10.00 seconds; when no line parsed, last
    // stays below first and seconds stays -1.
    if (last >= first) {
        played.seconds = last - first;
    }
    // A player that meets a damaged packet reports it; -xerror makes that the exit status.
    const ToolResult decoded = runTool(
        {"ffmpeg", "-nostdin", "-v", "error", "-xerror", "-i", path, "-f", "null", "-"}, 120);
    played.decodes = decoded.status == 0;
    return played;
}

// -re feeds the generated input at its own rate, so it publishes in real time; -g 25 puts a
// keyframe every second at 25 frames per second.
Publisher::Publisher(const std::string& url, int seconds) {
    std::vector<std::string> args = {"ffmpeg",      "-nostdin", "-v",
                                     "error",       "-re",      "-f",
                                     "lavfi",       "-i",       "testsrc2=size=640x360:rate=25",
                                     "-f",          "lavfi",    "-i",
                                     "sine",        "-c:v",     "libx264",
                                     "-preset",     "veryfast", "-tune",
                                     "zerolatency", "-g",       "25",
                                     "-c:a",        "aac"};
    // With seconds at 0 there is no -t, and only the timeout limit of kPublisherLimitSeconds ends
    // it.
    if (seconds > 0) {
        args.insert(args.end(), {"-t", std::to_string(seconds)});
    }
    args.insert(args.end(), {"-f", "flv", url});
    // Output goes to /dev/null (-1); the URL is passed only as an argument.
    m_pid = spawn(underTimeout(kPublisherLimitSeconds, args), -1);
}

Publisher::~Publisher() {
    stop();
}

// Blocks in reap() until the process exits; the id is cleared so that the destructor's stop() does
// not signal a process already reaped. Returns -1 when it was never started or was already waited
// for.
int Publisher::wait() {
    if (m_pid <= 0) {
        return -1;
    }
    const int status = reap(m_pid);
    m_pid = 0;
    return status;
}

void Publisher::stop() {
    if (m_pid > 0) {
        // `timeout` hands the signal on to ffmpeg.
        kill(m_pid, SIGTERM);
        // Reaping right after the signal leaves no zombie behind and makes stop() return only once
        // the publisher has ended.
        reap(m_pid);
        m_pid = 0;
    }
}

}  // namespace mediatest
