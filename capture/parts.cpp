#include "capture/parts.hpp"

#include "capture/stop.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

std::vector<PartRange> splitParts(std::int64_t firstFrame, std::int64_t endFrame, unsigned jobs,
                                  std::int64_t shortest, std::int64_t heavyEnd, double heavyCost,
                                  const std::string& folder)
{
    const std::int64_t frames = endFrame - firstFrame;
    const std::int64_t count =
        std::max<std::int64_t>(1, std::min<std::int64_t>(jobs, frames / std::max<std::int64_t>(shortest, 1)));
    auto cost = [&](std::int64_t frame) { return frame < heavyEnd ? heavyCost : 1.0; };
    double total = 0.0;
    for (std::int64_t frame = firstFrame; frame < endFrame; ++frame)
        total += cost(frame);

    // Each part ends where the cost so far reaches its share, keeping `shortest` frames for
    // every part still to come.
    std::vector<PartRange> parts;
    std::int64_t frame = firstFrame;
    double sum = 0.0;
    for (std::int64_t i = 0; i < count; ++i) {
        PartRange part;
        part.firstFrame = frame;
        const double share = total * static_cast<double>(i + 1) / static_cast<double>(count);
        const std::int64_t latest = endFrame - (count - 1 - i) * shortest;
        while (frame < endFrame &&
               (i == count - 1 || (sum < share && frame < latest) || frame - part.firstFrame < shortest)) {
            sum += cost(frame);
            ++frame;
        }
        part.endFrame = frame;
        char name[32];
        std::snprintf(name, sizeof name, "/part-%03lld.mp4", static_cast<long long>(i));
        part.path = folder + name;
        parts.push_back(part);
    }
    return parts;
}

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
    workers.clear();
}

bool PartRunner::run(const std::vector<PartRange>& parts, Progress& progress)
{
    for (const PartRange& part : parts) {
        workers.push_back(std::make_unique<Worker>());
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
        std::vector<pollfd> fds = {{StopRequest::fd(), POLLIN, 0}};
        for (auto& worker : workers) {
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
                    if (!succeeded && !StopRequest::requested()) {
                        progress.endLine();
                        std::cerr << "morbeku-capture: part " << i + 1 << " of " << parts.size()
                                  << " (frames " << parts[i].firstFrame << " to " << parts[i].endFrame - 1
                                  << ") failed: " << worker.process.endDescription() << std::endl;
                        stopAll();
                        return false;
                    }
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
    return !StopRequest::requested();
}
