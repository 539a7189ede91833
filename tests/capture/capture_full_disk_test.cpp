// A disk that fills up while the capture tool or the content generator writes: each runs on a
// small tmpfs of its own, at sizes that fill it at different points (a still, the video's
// picture, its soundtrack, its parts, the muxer's file; a logo, the song). Whatever the point,
// a run either writes whole files with status 0, or ends with status 1, a line that names the
// cause in the system's words, and nothing on the disk: no file under the asked name, no
// temporary file, no work folder.
//
// The tmpfs is mounted in a mount namespace of the run's own (as root, as the suite runs in CI,
// or as root of a user namespace where the kernel allows one), so that it goes with the run.

#include "capture_support.hpp"

#include "support/files.hpp"

#include <SFML/Audio/InputSoundFile.hpp>
#include <SFML/Graphics/Image.hpp>
#include <gtest/gtest.h>

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#ifndef MORBEKU_CONTENT_TOOL
#error "MORBEKU_CONTENT_TOOL must name the content generator"
#endif

using namespace capture;
using namespace support;

namespace {

const std::string contentTool = MORBEKU_CONTENT_TOOL;
const std::string fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Mounts a tmpfs of SIZE on DISK, runs the command, copies what it left to OUT and ends with
// the command's status (90: no mount, 91: no copy).
const char* const onSmallDisk = "disk=$1; out=$2; size=$3; shift 3; "
                                "mount -t tmpfs -o size=\"$size\" tmpfs \"$disk\" || exit 90; "
                                "\"$@\"; status=$?; cp -a \"$disk/.\" \"$out/\" || exit 91; exit $status";

// How this process may mount a tmpfs of its own: unshare's options, or why it cannot.
struct MountWay {
    std::vector<std::string> unshare;
    std::string whyNot;
};

const MountWay& mountWay()
{
    static const MountWay way = [] {
        MountWay found;
        const std::vector<std::vector<std::string>> tries =
            geteuid() == 0 ? std::vector<std::vector<std::string>>{{"--mount", "--propagation", "private"}}
                           : std::vector<std::vector<std::string>>{
                                 {"--user", "--map-root-user", "--mount", "--propagation", "private"}};
        for (const std::vector<std::string>& options : tries) {
            TempFolder probe("disk-probe");
            std::vector<std::string> argv = {"/usr/bin/unshare"};
            argv.insert(argv.end(), options.begin(), options.end());
            argv.insert(argv.end(),
                        {"/bin/sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$1\"", "sh", probe.path()});
            const RunResult result = run(argv, "/");
            if (result.exited && result.status == 0) {
                found.unshare = argv;
                found.unshare.resize(1 + options.size());
                return found;
            }
            found.whyNot = "cannot mount a tmpfs in a mount namespace of its own (" +
                           std::string(geteuid() == 0 ? "as root" : "as a user, in a user namespace") +
                           "): " + result.err;
        }
        return found;
    }();
    return way;
}

// One run on a small disk: the command's status and lines, and what it left there.
struct DiskRun {
    RunResult result;
    std::vector<std::string> left; // every entry on the disk, hidden ones too
    std::string copied;            // where those entries were copied to
};

// Runs `command` (whose arguments may name `disk`, the tmpfs's mount point) in `cwd`.
DiskRun runOnDisk(const std::string& size, const std::vector<std::string>& command, const TempFolder& disk,
                  const TempFolder& out, const std::string& cwd)
{
    std::vector<std::string> argv = mountWay().unshare;
    argv.insert(argv.end(), {"/bin/sh", "-c", onSmallDisk, "sh", disk.path(), out.path(), size});
    argv.insert(argv.end(), command.begin(), command.end());
    DiskRun run;
    // A net for a hang only: a run here takes seconds.
    run.result = capture::run(argv, cwd, {}, 600.0);
    run.left = out.listing();
    run.copied = out.path();
    return run;
}

bool mentions(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The tool's and ffmpeg's lines, without the progress line's rewrites.
std::string linesOf(const std::string& err)
{
    std::string lines;
    for (const std::string& line : splitLines(err))
        if (!mentions(line, "\r") && !mentions(line, "morbeku-capture: frame "))
            lines += "    " + line + "\n";
    return lines;
}

// A failed run: status 1, the system's words for the cause, and nothing left on the disk.
void expectCleanFailure(const DiskRun& run, const std::string& what)
{
    EXPECT_EQ(run.result.status, 1) << what << ": " << describe(run.result);
    EXPECT_TRUE(mentions(run.result.err, "No space left on device")) << what << ": " << run.result.err;
    EXPECT_EQ(run.left, std::vector<std::string>{}) << what << " left files behind; " << run.result.err;
}

struct Sizes {
    const char* name;
    std::vector<std::string> sizes;
};

// The table of one sweep, for the log: size, status, the lines that say why.
void report(const std::string& size, const DiskRun& run)
{
    std::cout << "  " << size << ": status " << run.result.status << ", left " << run.left.size()
              << " entries\n"
              << linesOf(run.result.err) << std::flush;
}

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (mountWay().unshare.empty())
            GTEST_SKIP() << mountWay().whyNot;
    }
};

// A still of the first logo, 400 KB as PNG, on disks that cannot hold it, can just not and can.
TEST_F(FullDisk, AStillIsWholeOrNotThere)
{
    const std::vector<std::string> sizes = {"16k", "200k", "300k", "380k", "2M"};
    int whole = 0, failed = 0;
    for (const std::string& size : sizes) {
        SCOPED_TRACE(size);
        TempFolder disk("disk"), out("disk-out");
        const DiskRun run =
            runOnDisk(size, {toolPath, "--still", "5.5", disk.file("logo.png")}, disk, out, showFolder);
        report(size, run);
        if (run.result.status == 0) {
            ++whole;
            EXPECT_EQ(run.left, std::vector<std::string>{"logo.png"});
            sf::Image image;
            ASSERT_TRUE(image.loadFromFile(out.file("logo.png"))) << "a still said written does not decode";
            EXPECT_EQ(image.getSize(), sf::Vector2u(1920, 1080));
        } else {
            ++failed;
            expectCleanFailure(run, "the still");
            EXPECT_TRUE(mentions(run.result.err, "morbeku-capture: the still failed: cannot write " +
                                                     disk.file("logo.png") + ": No space left on device"))
                << run.result.err;
        }
    }
    // The sweep reaches both ends: a disk too small and one large enough.
    EXPECT_GT(failed, 0);
    EXPECT_GT(whole, 0);
}

// A video is whole (every frame, and the soundtrack) when the tool says it wrote it.
void expectWholeVideo(const DiskRun& run, const std::string& path, int frames)
{
    EXPECT_EQ(run.left, std::vector<std::string>{"v.mp4"}) << "only the video is left";
    std::map<std::string, std::string> video = probeStream(path, "v:0");
    EXPECT_EQ(video["nb_read_packets"], std::to_string(frames)) << "a video said written is not whole";
    std::map<std::string, std::string> sound = probeStream(path, "a:0");
    EXPECT_EQ(sound["codec_name"], "aac") << "its soundtrack";
    EXPECT_TRUE(mentions(run.result.err, "morbeku-capture: wrote ")) << run.result.err;
}

void sweepVideo(const std::vector<std::string>& sizes, const std::vector<std::string>& args, int frames)
{
    int whole = 0, failed = 0;
    for (const std::string& size : sizes) {
        SCOPED_TRACE(size);
        TempFolder disk("disk"), out("disk-out");
        std::vector<std::string> command = {toolPath, "--video", disk.file("v.mp4")};
        command.insert(command.end(), args.begin(), args.end());
        const DiskRun run = runOnDisk(size, command, disk, out, showFolder);
        report(size, run);
        if (run.result.status == 0) {
            ++whole;
            expectWholeVideo(run, out.file("v.mp4"), frames);
        } else {
            ++failed;
            expectCleanFailure(run, "the video");
            EXPECT_TRUE(mentions(run.result.err, "nothing written")) << run.result.err;
            EXPECT_FALSE(mentions(run.result.err, "morbeku-capture: wrote ")) << run.result.err;
        }
        EXPECT_EQ(processesNaming(disk.path()), std::vector<std::string>{});
    }
    EXPECT_GT(failed, 0);
    EXPECT_GT(whole, 0);
}

// In one process: the disk fills during the soundtrack's WAV, the picture's MP4, the muxer's
// file, or not at all.
TEST_F(FullDisk, AVideoInOneProcessIsWholeOrNotThere)
{
    sweepVideo({"112k", "200k", "400k", "600k", "2M"}, {"--from", "5", "--to", "7", "--jobs", "1"}, 120);
}

// In parts: the disk fills during the soundtrack's WAV, a part's MP4 (its header or its
// trailer), the joined file, or not at all.
TEST_F(FullDisk, AVideoInPartsIsWholeOrNotThere)
{
    sweepVideo({"400k", "800k", "1200k", "2M", "4M"}, {"--from", "5", "--to", "9", "--jobs", "2"}, 240);
}

// The content generator's four files are whole (each the very bytes of the build's own run), or
// it fails with a line and none of them is left, so that the next build makes them again.
TEST_F(FullDisk, TheContentIsWholeOrNotThere)
{
    const std::vector<std::string> names = {"black.png", "demo_song.ogg", "morbeku.png", "tulvo.png"};
    const std::vector<std::string> sizes = {"8k", "200k", "600k", "1M", "4M"};
    int whole = 0, failed = 0;
    for (const std::string& size : sizes) {
        SCOPED_TRACE(size);
        TempFolder disk("disk"), out("disk-out");
        const DiskRun run = runOnDisk(size, {contentTool, disk.path(), fontFile}, disk, out, "/");
        report(size, run);
        if (run.result.status == 0) {
            ++whole;
            EXPECT_EQ(run.left, names);
            for (const std::string& name : names)
                EXPECT_EQ(readFile(out.file(name)), readFile(showFolder + "/assets/" + name)) << name;
        } else {
            ++failed;
            EXPECT_NE(run.result.status, 0);
            EXPECT_TRUE(mentions(run.result.err, "morbeku-content: cannot write ")) << run.result.err;
            EXPECT_EQ(run.left, std::vector<std::string>{}) << run.result.err;
        }
    }
    EXPECT_GT(failed, 0);
    EXPECT_GT(whole, 0);
}

} // namespace
