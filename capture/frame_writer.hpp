#pragma once

// Hands the video's frames to the encoder on a thread of its own, so that the show draws and
// reads back frame n + 1 while frame n is converted and written. The encoder takes yuv420p,
// which is less than half the bytes of RGBA and is what it encodes anyway. A frame comes with
// the rows where it may differ from the one before it, and only those are read back and
// converted again: most of the show's picture stands still from one frame to the next (the
// black around the names, a logo at rest).

#include "app/show_driver.hpp"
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
    // Queues the buffer that nextBuffer() gave, of which the areas `areas` hold the frame:
    // the rest of it is as in the frame before, whose conversion is kept. The first frame's
    // area is the whole picture. False once a write has failed or a stop is requested.
    bool submit(const std::vector<PictureArea>& areas);
    // Queues the frame before once more, with no buffer; false as for submit().
    bool submitSame();
    // Waits until every queued frame is written; false when a write failed or a stop came.
    bool finish();
    // Breaks off: the encoder is killed, so that a waiting write returns, and the thread ends.
    void abandon();

private:
    void work();
    bool queueFrame(int buffer, const std::vector<PictureArea>& areas);
    // True when the buffer is neither queued nor being converted.
    bool available(int index) const { return !busy[index]; }
    // Waits on `changed` until `done` holds or a stop is requested.
    template <typename Done>
    void waitUntil(std::unique_lock<std::mutex>& lock, Done done);

    ChildProcess& encoder;
    const unsigned width;
    const unsigned height;
    // Three in turn: the one being read into, the one being converted and one queued.
    static const int buffers = 3;
    std::vector<std::uint8_t> rgba[buffers];
    std::vector<std::uint8_t> spare; // drawn into only after a stop
    // Frames converted. Each frame's areas go over the frame before. Where the encoder's pipe
    // holds less than a frame, frames are lent to it (ChildProcess::lend) from two buffers in
    // turn: a buffer changes only after the other has been handed over whole since, so the
    // encoder has read it. Otherwise one buffer is copied into the pipe frame after frame.
    std::size_t frameBytes = 0;
    // Memory mapped for one converted frame, zeroed. It starts on a page, so that its pages fill
    // the pipe's as a copy would; and where the system has transparent huge pages, on a huge
    // one, asking for them, so that lending a frame pins two pages rather than 760.
    class FrameStorage {
    public:
        FrameStorage() = default;
        FrameStorage(const FrameStorage&) = delete;
        FrameStorage& operator=(const FrameStorage&) = delete;
        ~FrameStorage();
        // False where no memory was mapped; bytes() stays null then.
        bool map(std::size_t size);
        std::uint8_t* bytes() const { return start; }

    private:
        void* mapping = nullptr;
        std::size_t mapped = 0;
        std::uint8_t* start = nullptr;
    };
    FrameStorage yuvStorage[2];
    std::uint8_t* yuv[2] = {nullptr, nullptr};
    bool lending = false;
    int current = 0;                            // the buffer holding the last frame converted
    std::vector<PictureArea> otherLacks;        // where the other buffer's frame differs from it
    bool busy[buffers] = {false, false, false}; // queued or being converted
    int next = 0;
    // A queued frame: its buffer and the areas it holds; buffer -1 is the frame before again.
    struct Job {
        int buffer = -1;
        std::vector<PictureArea> areas;
    };
    std::deque<Job> queue;
    bool failed = false;
    bool quit = false;
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
};
