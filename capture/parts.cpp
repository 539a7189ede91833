/*
 * Draws a video with several processes of this program and gathers their progress. In the parent
 * the plan is made before the show is played, but the frames are cut only after that pass, which
 * finds the video's end and the start of the names; runParts then has a PartRunner launch the
 * parts, poll them and stop the rest when one fails. In a part, useThePartsCores and runPart do
 * the work. The two sides meet in the --part arguments, the count lines a part prints and its exit
 * status.
 */
#include "capture/parts.hpp"

#include "app/show_driver.hpp"
#include "capture/encoder.hpp"
#include "capture/machine_share.hpp"
#include "capture/stop.hpp"
#include "capture/whole_file.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace {

// A part's count of frames done, on standard output for the process that runs it.
void reportFramesDone(std::int64_t frames)
{
    const std::string line = std::to_string(frames) + "\n";
    // A parent that stopped reading does not stop the part: SIGPIPE is ignored.
    if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) {
    }
}

} // namespace

PartRunner::PartRunner(std::string program, unsigned coresEach)
    : program(std::move(program)), coresEach(coresEach)
{}

PartRunner::~PartRunner() { stopAll(); }

void PartRunner::readProgress(Worker& worker)
{
    char buffer[256];
    for (;;) {
        const ssize_t got = ::read(worker.process.outputFd(), buffer, sizeof buffer);
        if (got > 0) {
            worker.pending.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        // 0 is the end of the output. EAGAIN means nothing more for now and EINTR a signal; both
        // leave the output open for the next round of run's loop.
        if (got == 0 || (errno != EINTR && errno != EAGAIN))
            worker.process.closeOutput();
        break;
    }
    // A part writes the count of its frames done, a line at a time; the last whole line counts.
    const std::size_t end = worker.pending.rfind('\n');
    if (end == std::string::npos)
        return;
    const std::size_t previous = end == 0 ? std::string::npos : worker.pending.rfind('\n', end - 1);
    const std::size_t begin = previous == std::string::npos ? 0 : previous + 1;
    // The count does not go back, even when a line is no number, which atoll reads as 0.
    worker.done =
        std::max<std::int64_t>(worker.done, std::atoll(worker.pending.substr(begin, end - begin).c_str()));
    worker.pending.erase(0, end + 1);
}

void PartRunner::stopAll()
{
    // Asked politely first: a part then stops its encoder and removes its file.
    for (auto& worker : workers)
        worker->process.sendSignal(SIGTERM);
    // A part stops within a frame or two; one that has not after this long is stuck.
    const int graceSeconds = 20;
    // One deadline for all of them: the parts were asked together and stop side by side, so the
    // wait does not grow with their number.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(graceSeconds);
    for (std::size_t i = 0; i < workers.size(); ++i) {
        Worker& worker = *workers[i];
        bool succeeded = false;
        while (!worker.process.ended(succeeded)) {
            if (std::chrono::steady_clock::now() > deadline) {
                std::cerr << "morbeku-capture: part " << i + 1 << " did not stop within " << graceSeconds
                          << " s of being asked; killed it" << std::endl;
                worker.process.kill();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        worker.process.closeOutput();
    }
    // With the list empty a second call, such as the destructor's after a failed run, does
    // nothing.
    workers.clear();
}

bool PartRunner::run(const std::vector<PartRange>& parts, Progress& progress)
{
    for (const PartRange& part : parts) {
        workers.push_back(std::make_unique<Worker>());
        // The order in which parseOptions reads --part: FIRST END CORES FILE.
        const std::vector<std::string> argv = {program,
                                               "--part",
                                               std::to_string(part.firstFrame),
                                               std::to_string(part.endFrame),
                                               std::to_string(coresEach),
                                               part.path};
        if (!workers.back()->process.start(argv, false, true)) {
            std::cerr << "morbeku-capture: cannot start a process for part " << workers.size() << std::endl;
            stopAll();
            return false;
        }
    }

    std::int64_t total = 0;
    for (const PartRange& part : parts)
        total += part.endFrame - part.firstFrame;
    progress.setTotal(total);
    std::size_t running = workers.size();
    while (running > 0) {
        if (StopRequest::requested()) {
            progress.endLine();
            stopAll();
            return false;
        }
        // The stop request's descriptor is watched as well, so that a signal need not wait for the
        // time-out.
        std::vector<pollfd> fds = {{StopRequest::fd(), POLLIN, 0}};
        for (auto& worker : workers) {
            // A pipe whose writer has gone counts as ready from then on; left in the list, it
            // would make poll return at once and the loop spin.
            if (worker->process.outputFd() >= 0)
                fds.push_back({worker->process.outputFd(), POLLIN, 0});
        }
        // A part that ends closes its output; the time-out catches one that ends otherwise.
        ::poll(fds.data(), fds.size(), 250);

        std::int64_t done = 0;
        for (std::size_t i = 0; i < workers.size(); ++i) {
            Worker& worker = *workers[i];
            if (worker.process.outputFd() >= 0)
                readProgress(worker);
            if (!worker.finished) {
                bool succeeded = false;
                if (worker.process.ended(succeeded)) {
                    worker.finished = true;
                    --running;
                    // Once a stop is asked for, a failing part is not reported as the cause; the
                    // test at the loop's top, or the last return, deals with the stop.
                    if (!succeeded && !StopRequest::requested()) {
                        progress.endLine();
                        std::cerr << "morbeku-capture: part " << i + 1 << " of " << parts.size()
                                  << " (frames " << parts[i].firstFrame << " to " << parts[i].endFrame - 1
                                  << ") failed: " << worker.process.endDescription() << std::endl;
                        stopAll();
                        return false;
                    }
                    // Its last count may not have been read, so success alone sets the full
                    // number.
                    if (succeeded)
                        worker.done = parts[i].endFrame - parts[i].firstFrame;
                }
            }
            done += worker.done;
        }
        progress.update(done);
    }
    progress.finish(total);
    for (auto& worker : workers)
        worker->process.closeOutput();
    workers.clear();
    // A stop that arrives as the last part ends is not seen at the loop's top, so it is asked for
    // once more.
    return !StopRequest::requested();
}

VideoPlan planAndSayIt(const CaptureOptions& options)
{
    const VideoPlan plan = planVideo(options, chooseJobs(readMachineShare(), maxJobs));
    say(plan.line);
    return plan;
}

std::vector<PartRange> cutIntoParts(const CaptureOptions& options, const VideoPlan& plan,
                                    const ShowPassResult& pass, std::int64_t videoEnd, const VideoWork& work)
{
    // A negative scrollerStart stands for a pass that did not reach the names, so all the frames
    // it ran count as intro.
    const std::int64_t introEnd = pass.scrollerStart >= 0 ? pass.scrollerStart : pass.framesRun;
    const std::vector<PartRange> parts = splitParts(options.videoFirstFrame, videoEnd, plan.jobs,
                                                    shortestPart, introEnd, introFrameCost, work.folder());
    std::string starts;
    for (const PartRange& part : parts)
        starts += " " + std::to_string(part.firstFrame);
    std::cerr << "morbeku-capture: " << videoEnd - options.videoFirstFrame << " frames in " << parts.size()
              << (parts.size() == 1 ? " part" : " parts") << ", starting at frames" << starts << std::endl;
    return parts;
}

bool writePartList(const std::vector<PartRange>& parts, const std::string& path)
{
    const std::string text = partListText(parts);
    std::string error;
    if (writeWholeFile(path, text.data(), text.size(), error))
        return true;
    say("the list of the parts failed: " + error + "; nothing written");
    return false;
}

RunEnd runParts(const std::vector<PartRange>& parts, const VideoPlan& plan)
{
    std::int64_t frames = 0;
    for (const PartRange& part : parts)
        frames += part.endFrame - part.firstFrame;
    // The cores shared out, so that the parts' threads together do not ask for many times the
    // cores there are.
    const unsigned cpus = static_cast<unsigned>(std::max(1.0, std::floor(plan.cpus)));
    // `parts` must not be empty, as its size divides here. 8 cores among 3 parts give 2 each; 2
    // among 4 would give 0, which is raised to 1.
    PartRunner runner("/proc/self/exe", std::max(1u, cpus / static_cast<unsigned>(parts.size())));
    // The progress clock starts with the parts, so that its speed is theirs.
    Progress progress(frames);
    const OtherLinesApart apart(std::cerr, progress);
    return goesOnIf(runner.run(parts, progress), "nothing written");
}

// LP_NUM_THREADS sets the threads of Mesa's llvmpipe; the 0 at the end of setenv keeps a value the
// environment already has.
void useThePartsCores(const CaptureOptions& options)
{
    if (options.part)
        setenv("LP_NUM_THREADS", std::to_string(options.partCores).c_str(), 0);
}

int runPart(const CaptureOptions& options, const std::string& ffmpeg, OffScreenTargets& targets)
{
    // The process that runs the parts has played the show through every frame a part plays
    // and reported each of the show's faults once: a part keeps them to itself.
    const ShowLinesSilenced quiet;
    VideoEncoder encoder;
    if (!encoder.start(ffmpeg, options.partPath, static_cast<unsigned>(options.partCores)))
        return 1;
    loadShow();
    const std::vector<StillRequest> noStills;
    ShowPass pass;
    pass.stills = &noStills;
    pass.writer = encoder.writer();
    pass.videoFirst = options.partFirstFrame;
    pass.videoEnd = options.partEndFrame;
    // The pass need not go on to the show's end: with END 240 the last frame needed is 239.
    pass.lastNeeded = options.partEndFrame - 1;
    pass.reportVideoFrames = reportFramesDone;
    ShowPassResult result = playShow(pass, targets, false);
    if (result.ok && !StopRequest::requested() && !encoder.finishFrames())
        result.ok = false;

    bool ok = result.ok && !StopRequest::requested();
    // A pass can go well and still be short, when the show ends before END.
    if (ok && result.videoFrames != options.partEndFrame - options.partFirstFrame) {
        say("the show ends at frame " + std::to_string(result.framesRun - 1) +
            ", before the part's end (frame " + std::to_string(options.partEndFrame - 1) + ")");
        ok = false;
    }
    if (ok && !encoder.wait()) {
        if (!StopRequest::requested())
            say("ffmpeg failed to encode frames " + std::to_string(options.partFirstFrame) + " to " +
                std::to_string(options.partEndFrame - 1));
        ok = false;
    }
    if (!ok) {
        // What the encoder has written is of no use to the join, so the file is removed, after the
        // encoder itself is given up.
        encoder.abandon();
        ::unlink(options.partPath.c_str());
        // The shell's convention for an end by signal: SIGTERM, which is 15, gives 143.
        return StopRequest::requested() ? 128 + StopRequest::signalNumber() : 1;
    }
    reportFramesDone(result.videoFrames);
    return 0;
}
