#pragma once

// Hands the video's frames to the encoder on a thread of its own, so that the show draws and
// reads back frame n + 1 while frame n is converted and written. The encoder takes yuv420p,
// which is less than half the bytes of RGBA and is what it encodes anyway. A frame is compared
// with the one before it, row by row, and only the rows that differ are converted again: most
// of the show's picture stands still from one frame to the next (the black around the names,
// a logo at rest).

#include "capture/child_process.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Every wait here ends on a stop request (capture/stop.hpp): the thread's writes wake on
// it, and the caller's waits look at it at least every few milliseconds.
class FrameWriter {
public:
    FrameWriter(ChildProcess& encoder, unsigned width, unsigned height);
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;
    // Stops the thread; frames not yet written are dropped.
    ~FrameWriter();

    // The buffer for the next frame (RGBA, width * height * 4 bytes, the bottom row first),
    // once the thread has done with what it last held, or at once when a write has failed or
    // a stop is requested (submit() then says so).
    std::vector<std::uint8_t>& nextBuffer();
    // Queues the buffer that nextBuffer() gave; false once a write has failed or a stop is
    // requested.
    bool submit();
    // Waits until every queued frame is written; false when a write failed or a stop came.
    bool finish();
    // Breaks off: the encoder is killed, so that a waiting write returns, and the thread ends.
    void abandon();

private:
    void work();
    // True when the buffer is neither queued, nor being converted, nor the reference.
    bool available(int index) const { return !busy[index] && index != reference; }
    // Waits on `changed` until `done` holds or a stop is requested.
    template <typename Done>
    void waitUntil(std::unique_lock<std::mutex>& lock, Done done);

    ChildProcess& encoder;
    const unsigned width;
    const unsigned height;
    // Three in turn: the one being drawn into, the one being converted and the one before it,
    // which `yuv` holds converted (the reference its successor is compared with).
    static const int buffers = 3;
    std::vector<std::uint8_t> rgba[buffers];
    std::vector<std::uint8_t> spare; // drawn into only after a stop
    std::vector<std::uint8_t> yuv;
    bool busy[buffers] = {false, false, false}; // queued or being converted
    int reference = -1;                         // the frame that `yuv` holds converted; -1: none yet
    int next = 0;
    std::deque<int> queue;
    bool failed = false;
    bool quit = false;
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
};
