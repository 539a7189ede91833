/*
 * Turns RGBA frames into yuv420p and writes them to the encoder from a second thread, with two
 * buffers passing back and forth. For each frame the caller fills the buffer from nextBuffer() and
 * then calls submit(); the thread takes the queued indexes in that order and converts each into
 * the single yuv buffer before writing it. One mutex and one condition variable cover the queue
 * and the busy, failed and quit flags. A run ends with finish(), which writes out what is queued,
 * or abandon(), which drops it.
 */
#include "tools/capture_frame_writer.hpp"

#include <pthread.h>
#include <signal.h>

namespace {

// BT.601 limited range in 16-bit fixed point: 219/255 and 224/255 of the full-range matrix.
const std::int32_t yR = 16829, yG = 33039, yB = 6416;
// Each chroma row sums to zero, so a grey pixel gives exactly 128 in both planes.
const std::int32_t uR = -9714, uG = -19070, uB = 28784;
const std::int32_t vR = 28784, vG = -24103, vB = -4681;

} // namespace

void rgbaToYuv420(const std::uint8_t* rgba, unsigned width, unsigned height, std::uint8_t* yuv)
{
    const std::size_t stride = std::size_t{width} * 4;
    std::uint8_t* yPlane = yuv;
    std::uint8_t* uPlane = yuv + std::size_t{width} * height;
    std::uint8_t* vPlane = uPlane + std::size_t{width / 2} * (height / 2);
    for (unsigned row = 0; row < height; row += 2) {
        // Output rows `row` and `row + 1` from the top are input rows counted from the bottom.
        const std::uint8_t* top = rgba + (height - 1 - row) * stride;
        // With height 4, row 0 pairs input rows 3 and 2, and row 2 pairs rows 1 and 0. An odd
        // height would put this pointer before the buffer on the last pass.
        const std::uint8_t* bottom = top - stride;
        std::uint8_t* yTop = yPlane + std::size_t{row} * width;
        std::uint8_t* yBottom = yTop + width;
        std::uint8_t* u = uPlane + std::size_t{row / 2} * (width / 2);
        std::uint8_t* v = vPlane + std::size_t{row / 2} * (width / 2);
        for (unsigned x = 0; x < width; ++x) {
            const std::uint8_t* a = top + x * 4;
            const std::uint8_t* b = bottom + x * 4;
            // Adding 32768, half a unit, makes the shift round to nearest: white sums to 15433764,
            // which gives 235.
            yTop[x] =
                static_cast<std::uint8_t>((yR * a[0] + yG * a[1] + yB * a[2] + (16 << 16) + 32768) >> 16);
            yBottom[x] =
                static_cast<std::uint8_t>((yR * b[0] + yG * b[1] + yB * b[2] + (16 << 16) + 32768) >> 16);
        }
        for (unsigned x = 0; x < width / 2; ++x) {
            const std::uint8_t* a = top + x * 8;
            const std::uint8_t* b = bottom + x * 8;
            const std::int32_t r = a[0] + a[4] + b[0] + b[4];
            const std::int32_t g = a[1] + a[5] + b[1] + b[5];
            const std::int32_t bl = a[2] + a[6] + b[2] + b[6];
            // Sums of four pixels: two more bits to shift away.
            u[x] = static_cast<std::uint8_t>((uR * r + uG * g + uB * bl + (128 << 18) + (1 << 17)) >> 18);
            v[x] = static_cast<std::uint8_t>((vR * r + vG * g + vB * bl + (128 << 18) + (1 << 17)) >> 18);
        }
    }
}

FrameWriter::FrameWriter(ChildProcess& encoder, unsigned width, unsigned height,
                         const volatile std::sig_atomic_t& stopSignal)
    : encoder(encoder), width(width), height(height), stopSignal(stopSignal)
{
    for (std::vector<std::uint8_t>& buffer : rgba)
        buffer.resize(std::size_t{width} * height * 4);
    yuv.resize(std::size_t{width} * height * 3 / 2);
    // The thread takes no signals: they go to the main thread, whose waits they break.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    // A new thread inherits its creator's signal mask, so the old mask comes back only after this
    // line.
    thread = std::thread(&FrameWriter::work, this);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

FrameWriter::~FrameWriter() { abandon(); }

std::vector<std::uint8_t>& FrameWriter::nextBuffer()
{
    std::unique_lock<std::mutex> lock(mutex);
    // A failure ends the wait too; submit() then reports it.
    changed.wait(lock, [&] { return !busy[next] || failed; });
    return rgba[next];
}

bool FrameWriter::submit()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (failed)
        return false;
    busy[next] = true;
    queue.push_back(next);
    next ^= 1;
    changed.notify_all();
    return true;
}

bool FrameWriter::finish()
{
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return (queue.empty() && !busy[0] && !busy[1]) || failed; });
        quit = true;
        changed.notify_all();
    }
    // The last frame stops being busy before its write ends, so only this join makes sure that a
    // failure there reaches the result.
    if (thread.joinable())
        thread.join();
    return !failed;
}

void FrameWriter::abandon()
{
    // After finish() the thread is already joined, so the destructor leaves the encoder running to
    // complete its file.
    if (!thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
        queue.clear();
        changed.notify_all();
    }
    encoder.sendSignal(SIGKILL);
    thread.join();
}

void FrameWriter::work()
{
    for (;;) {
        int index = -1;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return !queue.empty() || quit; });
            // Quitting alone does not end the loop: frames still queued are written first.
            if (queue.empty())
                return;
            index = queue.front();
            queue.pop_front();
        }
        rgbaToYuv420(rgba[index].data(), width, height, yuv.data());
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The pixels now live in yuv, so the caller can refill this buffer during the write.
            busy[index] = false;
            changed.notify_all();
        }
        // The main thread may not touch the encoder's input while we write to it.
        const bool written = encoder.write(yuv.data(), yuv.size(), stopSignal);
        std::lock_guard<std::mutex> lock(mutex);
        if (!written) {
            failed = true;
            queue.clear();
            busy[0] = busy[1] = false;
            changed.notify_all();
            return;
        }
    }
}
