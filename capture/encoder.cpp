/*
 * Drives ffmpeg through encoding the frames, encoding the soundtrack and muxing the two. Frames
 * pass through a FrameWriter into the standard input of the encoding ffmpeg, so finishFrames() has
 * to come before wait(): wait() closes that pipe, which tells ffmpeg that no more frames follow.
 * The free functions turn a failure into a RunEnd.
 */
#include "capture/encoder.hpp"

#include "app/show_driver.hpp"
#include "capture/encoder_arguments.hpp"
#include "capture/stop.hpp"

bool VideoEncoder::start(const std::string& ffmpeg, const std::string& picture, unsigned threads)
{
    if (!process.start(encoderArguments(ffmpeg, picture, threads), true)) {
        say("cannot start " + ffmpeg);
        return false;
    }
    frames = std::make_unique<FrameWriter>(process, pictureWidth, pictureHeight);
    return true;
}

bool VideoEncoder::finishFrames() { return frames != nullptr && frames->finish(); }

bool VideoEncoder::wait() { return process.wait(); }

void VideoEncoder::abandon()
{
    // The order matters: the writer's thread may be inside a write to the pipe. Its abandon()
    // kills the process group, which breaks that write, and joins the thread; only then may kill()
    // close the descriptor and reap ffmpeg.
    if (frames != nullptr)
        frames->abandon();
    process.kill();
}

RunEnd finishVideo(VideoEncoder& encoder)
{
    if (!encoder.finishFrames()) {
        encoder.abandon();
        // finishFrames() is false for a stop as well as for a broken pipe, so the flag decides
        // which of the two is reported.
        if (StopRequest::requested())
            return stoppedBySignal(true);
        say("ffmpeg stopped taking frames; nothing written");
        return 1;
    }
    return goesOnIf(encoder.wait(), "ffmpeg failed to encode the video; nothing written");
}

RunEnd startSoundEncoder(const std::string& ffmpeg, const VideoWork& work, ChildProcess& soundEncoder)
{
    if (!soundEncoder.start(soundEncoderArguments(ffmpeg, work.soundtrack(), work.encodedSoundtrack()),
                            false)) {
        say("cannot start " + ffmpeg);
        return 1;
    }
    return std::nullopt;
}

RunEnd finishSoundtrack(ChildProcess& soundEncoder)
{
    return goesOnIf(soundEncoder.wait(), "ffmpeg failed to encode the soundtrack; nothing written");
}

RunEnd muxVideo(const std::string& ffmpeg, const VideoWork& work, bool parts)
{
    ChildProcess muxer;
    const std::string picture = parts ? work.partList() : work.picture();
    if (!muxer.start(muxerArguments(ffmpeg, picture, parts, work.encodedSoundtrack(), work.finished()),
                     false)) {
        say("cannot start " + ffmpeg);
        return 1;
    }
    return goesOnIf(muxer.wait(), std::string("ffmpeg failed to ") +
                                      (parts ? "join the parts and add" : "add") +
                                      " the soundtrack; nothing written");
}
