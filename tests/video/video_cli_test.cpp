// `qorvax video` end to end with the shipped CPU engine on videos rendered by the plate generator at test
// time: passes voted right where most single frames read wrong, two cars as two passes, a folder of frames,
// --jobs and --every, one-frame passes at dense and sparse sampling, a live stream served on loopback by ffmpeg,
// Ctrl-C, and refused URL schemes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct ToolRun {
    int exitCode = -1;
    std::vector<json> lines;
    std::string err;
};

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A child process with stdout and stderr in files; never a shell, so that no argument is interpreted.
class Child {
public:
    Child(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // The exit status, or -1 when the child is still running after `limit` (it is then killed).
    int wait(std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

std::vector<json> json_lines(const std::string& text) {
    std::vector<json> lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(json::parse(line));
    return lines;
}

std::vector<json> events(const std::vector<json>& lines, const std::string& kind) {
    std::vector<json> out;
    for (const json& l : lines) {
        if (l.at("event") == kind) out.push_back(l);
    }
    return out;
}

// A UDP port on 127.0.0.1 that was free a moment ago.
int free_udp_port() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

class Video_Tool : public testing::Test {
protected:
    static fs::path dir;
    static json truth;

    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/qvx-video-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // A seed whose frames the engine still mostly misreads (12 of 48 exact when it was chosen), so that the
        // vote has something to mend.
        Child make({"/usr/bin/python3", "-B", QVX_MAKE_VIDEO, dir.string(), "--cars", "2", "--seed", "20261226"},
                   dir / "make.out", dir / "make.err");
        ASSERT_EQ(make.wait(std::chrono::seconds(120)), 0) << read_all(dir / "make.err");
        truth = json::parse(read_all(dir / "truth.json"));
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    static std::vector<std::string> tool(std::vector<std::string> args) {
        std::vector<std::string> argv = {QVX_TOOL_PATH, "video", "--engine-root", QVX_ENGINE_ROOT};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    static ToolRun run(const std::vector<std::string>& args, std::chrono::seconds limit = std::chrono::seconds(240)) {
        Child child(tool(args), dir / "out.jsonl", dir / "err.txt");
        ToolRun r;
        r.exitCode = child.wait(limit);
        r.lines = json_lines(read_all(dir / "out.jsonl"));
        r.err = read_all(dir / "err.txt");
        return r;
    }

    // Each truth pass read exactly, in order; and the single frames of the pass that read all four areas.
    static void expect_passes_read(const std::vector<json>& passes, bool sameFrames = true) {
        ASSERT_EQ(passes.size(), truth.at("passes").size());
        for (std::size_t i = 0; i < passes.size(); ++i) {
            const json& want = truth["passes"][i];
            SCOPED_TRACE("pass " + std::to_string(i));
            EXPECT_EQ(passes[i]["areaPlates"], want["areas"]);
            if (sameFrames) {
                EXPECT_EQ(passes[i]["firstFrame"], want["firstFrame"]);
                EXPECT_EQ(passes[i]["lastFrame"], want["lastFrame"]);
            }
            const int best = passes[i]["bestFrame"];
            EXPECT_GE(best, passes[i]["firstFrame"].get<int>());
            EXPECT_LE(best, passes[i]["lastFrame"].get<int>());
            EXPECT_GT(passes[i]["bestRect"][2].get<int>(), 0);
            EXPECT_LE(passes[i]["agreeingFrames"].get<int>(), passes[i]["frames"].get<int>());
        }
    }

    // Frames of the truth passes whose single reading is exact, and all frames of the passes.
    static std::pair<int, int> single_frame_reads(const std::vector<json>& frames) {
        int exact = 0;
        int total = 0;
        for (const json& want : truth["passes"]) {
            for (const json& f : frames) {
                const int i = f["frame"];
                if (i < want["firstFrame"].get<int>() || i > want["lastFrame"].get<int>()) continue;
                ++total;
                for (const json& plate : f["recognition"]["results"]) {
                    if (plate["areaPlates"] == want["areas"]) {
                        ++exact;
                        break;
                    }
                }
            }
        }
        return {exact, total};
    }
};

fs::path Video_Tool::dir;
json Video_Tool::truth;

TEST_F(Video_Tool, VotedReadingIsRightWhereMostSingleFramesAreWrong) {
    const ToolRun r = run({"--frames", (dir / "passes.avi").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    expect_passes_read(events(r.lines, "pass"));
    const std::vector<json> frames = events(r.lines, "frame");
    EXPECT_EQ(frames.size(), truth["frames"].get<std::size_t>());
    const auto [exact, total] = single_frame_reads(frames);
    std::printf("single frames read exactly: %d of %d; passes read exactly: %zu of %zu\n", exact, total,
                truth["passes"].size(), truth["passes"].size());
    // The premise of the test: if the engine reads most of these frames, the video must be made harder.
    EXPECT_LT(2 * exact, total) << "most single frames should read wrong in this video";
}

TEST_F(Video_Tool, FolderOfFramesIsOneSequenceWithFolderTimestamps) {
    const ToolRun r = run({"--folder-fps", "10", (dir / "frames").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<json> passes = events(r.lines, "pass");
    expect_passes_read(passes);
    for (const json& p : passes) {
        EXPECT_DOUBLE_EQ(p["firstTimestampMs"].get<double>(), p["firstFrame"].get<double>() * 100.0);
        EXPECT_EQ(p["input"], (dir / "frames").string());
    }
}

TEST_F(Video_Tool, JobsGiveTheSameLinesInTheSameOrder) {
    const ToolRun one = run({"--frames", "--every", "3", (dir / "passes.avi").string()});
    const ToolRun four = run({"--frames", "--every", "3", "--jobs", "4", (dir / "passes.avi").string()});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    ASSERT_EQ(four.exitCode, 0) << four.err;
    ASSERT_EQ(one.lines.size(), four.lines.size());
    for (std::size_t i = 0; i < one.lines.size(); ++i) {
        json a = one.lines[i];
        json b = four.lines[i];
        // The engine's time is the only value that may differ.
        if (a["event"] == "frame") {
            a["recognition"].erase("processingTime");
            b["recognition"].erase("processingTime");
        }
        EXPECT_EQ(a, b) << "line " << i;
    }
    for (const json& f : events(one.lines, "frame")) {
        EXPECT_EQ(f["frame"].get<int>() % 3, 0);
    }
}

TEST_F(Video_Tool, EveryNthFrameStillGivesEachPass) {
    const ToolRun r = run({"--every", "2", (dir / "passes.avi").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<json> passes = events(r.lines, "pass");
    ASSERT_EQ(passes.size(), truth["passes"].size());
    for (const json& p : passes) {
        EXPECT_EQ(p["frames"].get<int>(), 12);
        EXPECT_EQ(p["firstFrame"].get<int>() % 2, 0);
    }
}

// A black picture, so that a folder can show a plate in one frame alone.
void write_black_pgm(const fs::path& p) {
    std::ofstream out(p, std::ios::binary);
    out << "P5\n64 36\n255\n" << std::string(64 * 36, '\0');
}

TEST_F(Video_Tool, APlateSeenInOneFrameAloneIsAPassOnlyWhereFramesAreSparse) {
    // One picture with a plate, then eleven without: a pass of one frame.
    const fs::path folder = dir / "seen_once";
    fs::create_directories(folder);
    fs::copy_file(dir / "frames" / "frame_00030.png", folder / "frame_00.png", fs::copy_options::overwrite_existing);
    for (int i = 1; i < 12; ++i) {
        write_black_pgm(folder / ("frame_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".pgm"));
    }
    struct Row {
        std::vector<std::string> options;
        std::size_t passes;
    };
    const std::vector<Row> rows = {
        {{}, 0},                                  // 25 frames a second: a fragment or a false plate
        {{"--min-frames", "1"}, 1},               // unless asked for
        {{"--folder-fps", "4"}, 1},               // 4 frames a second: maybe all a sparse camera shows of a car
        {{"--every", "10"}, 1},                   // 2.5 of 25 frames a second recognised
        {{"--every", "4"}, 0},                    // 6.25
        {{"--fps", "2"}, 1},
        {{"--folder-fps", "4", "--min-frames", "2"}, 0},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = row.options;
        args.push_back(folder.string());
        std::string shown;
        for (const std::string& a : row.options) shown += a + " ";
        SCOPED_TRACE(shown);
        const ToolRun r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<json> passes = events(r.lines, "pass");
        ASSERT_EQ(passes.size(), row.passes);
        if (row.passes == 1) {
            EXPECT_EQ(passes[0]["frames"].get<int>(), 1);
            EXPECT_EQ(passes[0]["firstFrame"].get<int>(), 0);
        }
    }
}

TEST_F(Video_Tool, LiveUdpStreamFromFfmpegOnLoopback) {
    const std::string url = "udp://127.0.0.1:" + std::to_string(free_udp_port());
    Child reader(tool({"--frames", url}), dir / "udp.jsonl", dir / "udp.err");
    // The reader binds the port first; packets sent before would be lost.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Child server({QVX_FFMPEG, "-hide_banner", "-loglevel", "error", "-re", "-i", (dir / "passes.avi").string(), "-c:v",
                  "mpeg2video", "-q:v", "2", "-f", "mpegts", url + "?pkt_size=1316"},
                 dir / "ffmpeg.out", dir / "ffmpeg.err");
    ASSERT_EQ(server.wait(std::chrono::seconds(60)), 0) << read_all(dir / "ffmpeg.err");
    // The stream has no end: the reader stops once nothing came for its read timeout.
    ASSERT_EQ(reader.wait(std::chrono::seconds(60)), 0) << read_all(dir / "udp.err");
    const std::vector<json> lines = json_lines(read_all(dir / "udp.jsonl"));
    EXPECT_GE(events(lines, "frame").size(), truth["frames"].get<std::size_t>() * 9 / 10) << "frames read live";
    std::vector<json> passes = events(lines, "pass");
    ASSERT_EQ(passes.size(), truth["passes"].size());
    for (std::size_t i = 0; i < passes.size(); ++i) {
        EXPECT_EQ(passes[i]["areaPlates"], truth["passes"][i]["areas"]);
    }
}

TEST_F(Video_Tool, CtrlCEndsWithStatus130AndWritesTheOpenPass) {
    // A stream that keeps one plate in view: the pass is still open when the interrupt comes.
    const std::string url = "udp://127.0.0.1:" + std::to_string(free_udp_port());
    Child reader(tool({"--frames", url}), dir / "int.jsonl", dir / "int.err");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::string still = (dir / "frames" / "frame_00030.png").string();
    Child server({QVX_FFMPEG, "-hide_banner", "-loglevel", "error", "-re", "-loop", "1", "-i", still, "-t", "40", "-r",
                  "25", "-c:v", "mpeg2video", "-q:v", "2", "-f", "mpegts", url + "?pkt_size=1316"},
                 dir / "ffmpeg2.out", dir / "ffmpeg2.err");
    // Wait until frames are being read, then interrupt.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (events(json_lines(read_all(dir / "int.jsonl")), "frame").size() < 5 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(reader.pid(), SIGINT);
    EXPECT_EQ(reader.wait(std::chrono::seconds(30)), 130) << read_all(dir / "int.err");
    const std::vector<json> lines = json_lines(read_all(dir / "int.jsonl"));
    const std::vector<json> passes = events(lines, "pass");
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0]["frames"].get<std::size_t>(), events(lines, "frame").size());
    kill(server.pid(), SIGTERM);
}

struct RefusedRow {
    const char* name;
    const char* input;
    int exitCode;
    const char* message;
};

void PrintTo(const RefusedRow& row, std::ostream* os) { *os << row.name; }

// Refused before any frame is read: no video is needed.
class Video_Refused : public testing::TestWithParam<RefusedRow> {};

const RefusedRow kRefusedRows[] = {
    {"ftp_scheme", "ftp://127.0.0.1/a.mp4", 2, "unsupported URL scheme 'ftp'"},
    {"file_scheme", "file:///etc/passwd", 2, "unsupported URL scheme 'file'"},
    {"rtmp_scheme", "RTMP://127.0.0.1/live", 2, "unsupported URL scheme 'rtmp'"},
    {"missing_file", "/nonexistent/video.mp4", 1, "no such file, folder or stream URL"},
    // A password in a URL is never printed back.
    {"password_is_masked", "rtmp://cam:s3cret@127.0.0.1/live", 2, "rtmp://cam:***@127.0.0.1/live"},
    // FFmpeg's protocol syntax in a path that does not exist is a missing file, never a protocol.
    {"protocol_syntax_path", "concat:/etc/passwd|/etc/hosts", 1, "no such file"},
};

TEST_P(Video_Refused, WithAClearError) {
    const RefusedRow& row = GetParam();
    char tmpl[] = "/tmp/qvx-video-refused-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path out = fs::path(tmpl) / "out.jsonl";
    const fs::path err = fs::path(tmpl) / "err.txt";
    Child child({QVX_TOOL_PATH, "video", "--engine-root", QVX_ENGINE_ROOT, row.input}, out, err);
    EXPECT_EQ(child.wait(std::chrono::seconds(60)), row.exitCode);
    EXPECT_NE(read_all(err).find(row.message), std::string::npos) << read_all(err);
    EXPECT_EQ(read_all(err).find("s3cret"), std::string::npos);
    EXPECT_TRUE(read_all(out).empty());
    fs::remove_all(tmpl);
}

INSTANTIATE_TEST_SUITE_P(Rows, Video_Refused, testing::ValuesIn(kRefusedRows),
                         [](const testing::TestParamInfo<RefusedRow>& info) { return std::string(info.param.name); });

} // namespace
