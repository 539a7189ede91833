#include "capture/frame_writer.hpp"

#include "capture/colour.hpp"
#include "capture/huge_pages.hpp"
#include "capture/stop.hpp"

#include <sys/mman.h>

#include <chrono>
#include <cstdint>
#include <new>

FrameWriter::FrameWriter(ChildProcess& encoder, unsigned width, unsigned height)
    : encoder(encoder), width(width), height(height)
{
    // The frames read back, composed and converted whole or by areas, frame after frame.
    for (std::vector<std::uint8_t>& buffer : rgba)
        sizeOnHugePages(buffer, std::size_t{width} * height * 4);
    frameBytes = std::size_t{width} * height * 3 / 2;
    const std::size_t capacity = encoder.inputCapacity();
    lending = capacity > 0 && capacity < frameBytes;
    for (int i = 0; i < 2; ++i) {
        if (i != current && !lending)
            continue;
        if (!yuvStorage[i].map(frameBytes))
            throw std::bad_alloc();
        yuv[i] = yuvStorage[i].bytes();
    }
    thread = std::thread(&FrameWriter::work, this);
}

FrameWriter::~FrameWriter() { abandon(); }

bool FrameWriter::FrameStorage::map(std::size_t size)
{
    // A huge page's worth more than the frame rounded up to huge pages, so that a start on a
    // huge page leaves them all inside the mapping; the pages never touched cost nothing.
    const std::size_t rounded = (size + hugePage - 1) / hugePage * hugePage;
    mapped = rounded + hugePage;
    mapping = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        mapping = nullptr;
        mapped = 0;
        return false;
    }
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(mapping);
    start = static_cast<std::uint8_t*>(mapping) + (hugePage - at % hugePage) % hugePage;
#ifdef MADV_HUGEPAGE
    // Only a request: refused or without effect, the frame lives on small pages.
    madvise(start, rounded, MADV_HUGEPAGE);
#endif
    return true;
}

FrameWriter::FrameStorage::~FrameStorage()
{
    if (mapping != nullptr)
        munmap(mapping, mapped);
}

template <typename Done>
void FrameWriter::waitUntil(std::unique_lock<std::mutex>& lock, Done done)
{
    // A signal handler cannot notify a condition variable, so the wait looks at the flag.
    while (!done() && !StopRequest::requested())
        changed.wait_for(lock, std::chrono::milliseconds(20));
}

std::vector<std::uint8_t>& FrameWriter::nextBuffer()
{
    std::unique_lock<std::mutex> lock(mutex);
    waitUntil(lock, [&] { return available(next) || failed; });
    if (available(next))
        return rgba[next];
    // A stop came while the thread still holds the buffer: the frame goes to one of its own,
    // which submit() then refuses.
    spare.resize(rgba[next].size());
    return spare;
}

bool FrameWriter::submit(const std::vector<PictureArea>& areas) { return queueFrame(next, areas); }

bool FrameWriter::submitSame() { return queueFrame(-1, {}); }

bool FrameWriter::queueFrame(int buffer, const std::vector<PictureArea>& areas)
{
    std::unique_lock<std::mutex> lock(mutex);
    // A repeated frame holds no buffer: the queue is bounded by the writer's pace all the same.
    if (buffer < 0)
        waitUntil(lock, [&] { return queue.size() < static_cast<std::size_t>(buffers) || failed; });
    if (failed || StopRequest::requested())
        return false;
    Job job;
    job.buffer = buffer;
    job.areas = areas;
    if (buffer >= 0) {
        busy[buffer] = true;
        next = (next + 1) % buffers;
    }
    queue.push_back(std::move(job));
    changed.notify_all();
    return true;
}

bool FrameWriter::finish()
{
    {
        std::unique_lock<std::mutex> lock(mutex);
        waitUntil(lock, [&] { return (queue.empty() && !busy[0] && !busy[1] && !busy[2]) || failed; });
        if (StopRequest::requested())
            failed = true;
        quit = true;
        changed.notify_all();
    }
    if (thread.joinable())
        thread.join();
    return !failed;
}

void FrameWriter::abandon()
{
    if (!thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
        queue.clear();
        changed.notify_all();
    }
    encoder.killGroup();
    thread.join();
}

void FrameWriter::work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            waitUntil(lock, [&] { return !queue.empty() || quit; });
            if (StopRequest::requested()) {
                failed = true;
                queue.clear();
                busy[0] = busy[1] = busy[2] = false;
                changed.notify_all();
                return;
            }
            if (queue.empty())
                return;
            job = std::move(queue.front());
            queue.pop_front();
        }
        // The main thread does not touch a busy buffer.
        if (job.buffer >= 0) {
            if (lending) {
                // The other buffer, brought up to the last frame, takes this one.
                const int other = 1 - current;
                for (const PictureArea& area : otherLacks)
                    copyYuv420Area(yuv[current], width, height, area.left, area.top, area.right, area.bottom,
                                   yuv[other]);
                otherLacks = job.areas;
                current = other;
            }
            for (const PictureArea& area : job.areas)
                rgbaToYuv420Area(rgba[job.buffer].data(), width, height, area.left, area.top, area.right,
                                 area.bottom, yuv[current]);
            std::lock_guard<std::mutex> lock(mutex);
            busy[job.buffer] = false;
            changed.notify_all();
        }
        // The main thread may not touch the encoder's input while we write to it.
        const bool written =
            lending ? encoder.lend(yuv[current], frameBytes) : encoder.write(yuv[current], frameBytes);
        std::lock_guard<std::mutex> lock(mutex);
        if (!written) {
            failed = true;
            queue.clear();
            busy[0] = busy[1] = busy[2] = false;
            changed.notify_all();
            return;
        }
    }
}
