#pragma once

// ffmpeg at work: the encoder that the frame writer feeds (capture/encoder_arguments.hpp), and
// the muxer that makes the finished video in the work folder.

#include "capture/child_process.hpp"
#include "capture/frame_writer.hpp"
#include "capture/tool_lines.hpp"
#include "capture/work_folder.hpp"

#include <memory>
#include <string>

class VideoEncoder {
public:
    VideoEncoder() = default;
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Starts ffmpeg encoding into `picture` with threads for `threads` cores (0: as ffmpeg
    // likes), and the writer that feeds it; false, with a line, when ffmpeg cannot start.
    bool start(const std::string& ffmpeg, const std::string& picture, unsigned threads = 0);
    // The writer for the pass over the show; nullptr until start().
    FrameWriter* writer() const { return frames.get(); }
    // Waits until every frame handed over is written; false when a write failed or a stop came.
    bool finishFrames();
    // Waits for ffmpeg's end; true when it exited with status 0. A stop ends it.
    bool wait();
    // Breaks off: the writer stops and ffmpeg is killed.
    void abandon();
    // True when ffmpeg has already ended with a failure (it is reaped then); it is not waited for.
    bool failedAlready();
    // How ffmpeg ended, e.g. "exit status 1", once wait() or abandon() reaped it.
    const std::string& endDescription() const { return process.endDescription(); }

private:
    // Declared first, so that the writer that feeds it goes first.
    ChildProcess process;
    std::unique_ptr<FrameWriter> frames;
};

// A video made in one process, finished: every frame written and encoded. Otherwise the run
// ends, with a line.
RunEnd finishVideo(VideoEncoder& encoder);

// The soundtrack's encoder, started on the work folder's WAV file while the frames are drawn.
// Otherwise the run ends, with a line.
RunEnd startSoundEncoder(const std::string& ffmpeg, const VideoWork& work, ChildProcess& soundEncoder);
// The soundtrack encoded. Otherwise the run ends, with a line.
RunEnd finishSoundtrack(ChildProcess& soundEncoder);

// The finished video in the work folder: the picture, or with `parts` the parts joined, and the
// soundtrack laid over it. Otherwise the run ends, with a line.
RunEnd muxVideo(const std::string& ffmpeg, const VideoWork& work, bool parts);
