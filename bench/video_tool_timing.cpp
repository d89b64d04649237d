// Times `qorvax video` on files written here, as a separate process pinned to chosen cores.
#include "bench/video_tool_timing.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <opencv2/videoio.hpp>

#include "bench/output_checks.h"

// Gets throughput by subtraction: time_video_tool sends a short and a long video through run_tool,
// which spawns the tool on a limited set of cores, waits for it and collects its wall and CPU
// time. Each run's output is then searched for the expected plates, so a run that misreads throws
// instead of giving a figure. write_scene_video makes input files, and video_read_cpu_per_frame
// measures reading alone, inside this process.
extern char** environ;

namespace bench {

namespace {

struct ToolRun {
    double wallSeconds = 0;
    double cpuSeconds = 0;
};

// User and system time are summed over threads, so with several jobs the result can exceed the
// wall time.
double cpu_seconds(const rusage& usage) {
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The first `count` cores of this process's set, which a spawned child inherits.
cpu_set_t first_cores(int count) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    // Walks the core numbers upward and skips those not allowed: with {2, 3, 6, 7} allowed and
    // count 2 it picks {2, 3}. If fewer than `count` are allowed, it returns them all.
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    }
    return chosen;
}

ToolRun run_tool(const std::string& tool, const std::string& engineRoot, const std::string& video, int jobs,
                 const std::string& out, const std::vector<std::string>& mustRead) {
    std::vector<std::string> argv = {tool, "video", "--engine-root", engineRoot, "--jobs", std::to_string(jobs), video};
    std::vector<char*> args;
    // These pointers refer to the strings in argv, which must stay unchanged until the spawn; the
    // list has to end with a null pointer.
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Truncation matters because both runs share one output path: the search below must not find
    // plates left by the previous run.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    cpu_set_t own;
    sched_getaffinity(0, sizeof own, &own);
    const cpu_set_t cores = first_cores(jobs);
    sched_setaffinity(0, sizeof cores, &cores);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    // Restored before the spawn result is tested, so that a throw does not leave this thread on
    // the narrowed set.
    sched_setaffinity(0, sizeof own, &own);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw WrongOutput("cannot start " + tool);
    int status = 0;
    rusage usage{};
    // Reports the usage of this child alone, whereas RUSAGE_CHILDREN would add up earlier runs
    // too.
    wait4(pid, &status, 0, &usage);
    ToolRun r;
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpuSeconds = cpu_seconds(usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw WrongOutput("qorvax video --jobs " + std::to_string(jobs) + " on " + video + " failed");
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    for (const std::string& areas : mustRead)
        if (text.str().find("\"areaPlates\":" + areas) == std::string::npos)
            throw WrongOutput("qorvax video --jobs " + std::to_string(jobs) + " on " + video + ": no pass reads " + areas);
    return r;
}

} // namespace

void write_scene_video(const std::string& path, const std::vector<cv::Mat>& scenes, int frames, int hold) {
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('a', 'v', 'c', '1'), 25.0, scenes.at(0).size());
    if (!writer.isOpened()) throw std::runtime_error("cannot write an H.264 video to " + path);
    // Integer division holds each scene: with hold 10 and 3 scenes, frames 10 to 19 show scene 1
    // and frame 30 returns to scene 0. `hold` must not be zero.
    for (int i = 0; i < frames; ++i) writer.write(scenes[static_cast<std::size_t>(i / hold) % scenes.size()]);
}

double video_read_cpu_per_frame(const std::string& path) {
    rusage before{};
    // Taken before the file is opened, so opening and closing are spread over the frames as well.
    getrusage(RUSAGE_SELF, &before);
    cv::VideoCapture capture(path, cv::CAP_FFMPEG);
    if (!capture.isOpened()) throw std::runtime_error("cannot read " + path);
    cv::Mat frame;
    int frames = 0;
    while (capture.read(frame)) ++frames;
    capture.release();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    if (frames == 0) throw WrongOutput(path + ": no frame read");
    return (cpu_seconds(after) - cpu_seconds(before)) / frames;
}

ToolThroughput time_video_tool(const std::string& tool, const std::string& engineRoot, const std::string& shortVideo,
                               int shortFrames, const std::string& longVideo, int longFrames, int jobs,
                               const std::vector<std::string>& mustRead) {
    const std::string out = longVideo + ".jsonl";
    const ToolRun brief = run_tool(tool, engineRoot, shortVideo, jobs, out, mustRead);
    const ToolRun full = run_tool(tool, engineRoot, longVideo, jobs, out, mustRead);
    // If 100 frames take 5 s and 500 take 15 s, the rate is 400 / 10 = 40 frames per second. The
    // long file must have more frames than the short one.
    const double frames = static_cast<double>(longFrames - shortFrames);
    return {frames / (full.wallSeconds - brief.wallSeconds), (full.cpuSeconds - brief.cpuSeconds) / frames};
}

} // namespace bench
