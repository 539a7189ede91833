#pragma once

// Hands the video's frames to the encoder on a thread of its own, so that the show draws and
// reads back frame n + 1 while frame n is converted and written. The encoder takes yuv420p,
// which is less than half the bytes of RGBA and is what it encodes anyway.

#include "tools/capture_process.hpp"

#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Converts one RGBA frame as OpenGL keeps it (the bottom row first) to planar yuv420p with the
// top row first: BT.601 coefficients, limited range (16-235, 16-240), each chroma sample the
// mean of its 2 x 2 pixels; alpha is ignored. Width and height are even; `yuv` holds
// width * height * 3 / 2 bytes.
void rgbaToYuv420(const std::uint8_t* rgba, unsigned width, unsigned height, std::uint8_t* yuv);

class FrameWriter {
public:
    FrameWriter(ChildProcess& encoder, unsigned width, unsigned height,
                const volatile std::sig_atomic_t& stopSignal);
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;
    // Stops the thread; frames not yet written are dropped.
    ~FrameWriter();

    // The buffer for the next frame (RGBA, width * height * 4 bytes, the bottom row first),
    // once the thread has done with what it last held.
    std::vector<std::uint8_t>& nextBuffer();
    // Queues the buffer that nextBuffer() gave; false once a write has failed.
    bool submit();
    // Waits until every queued frame is written; false when a write failed.
    bool finish();
    // Breaks off: the encoder is killed, so that a blocked write returns, and the thread ends.
    void abandon();

private:
    void work();

    ChildProcess& encoder;
    const unsigned width;
    const unsigned height;
    const volatile std::sig_atomic_t& stopSignal;
    std::vector<std::uint8_t> rgba[2];
    std::vector<std::uint8_t> yuv;
    bool busy[2] = {false, false};
    int next = 0;
    std::deque<int> queue;
    bool failed = false;
    bool quit = false;
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
};
