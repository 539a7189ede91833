/*
 * Runs the ffmpeg processes that turn frames and a soundtrack into one video. Frames pass through
 * the writer's thread into the encoder's standard input, and finishVideo() drains them before it
 * waits for ffmpeg. muxVideo() copies both encoded streams, so it needs the picture and the
 * soundtrack complete.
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
    // The writer's constructor asks for the pipe's capacity and starts its thread, so the process
    // has to be started first.
    frames = std::make_unique<FrameWriter>(process, pictureWidth, pictureHeight);
    return true;
}

bool VideoEncoder::finishFrames() { return frames != nullptr && frames->finish(); }

bool VideoEncoder::wait() { return process.wait(); }

bool VideoEncoder::failedAlready()
{
    bool succeeded = false;
    return process.running() && process.ended(succeeded) && !succeeded;
}

void VideoEncoder::abandon()
{
    // The writer goes first, since its thread uses `process` until joined. After finishFrames()
    // has joined that thread, the writer's abandon() returns without killing anything, which
    // leaves the kill to the line below.
    if (frames != nullptr)
        frames->abandon();
    process.kill();
}

RunEnd finishVideo(VideoEncoder& encoder)
{
    if (!encoder.finishFrames()) {
        encoder.abandon();
        // finishFrames() gives false for a stop as well as for a failed write; the flag tells them
        // apart.
        if (StopRequest::requested())
            return stoppedBySignal(true);
        say("the video's encoder (ffmpeg) stopped taking frames; nothing written");
        return 1;
    }
    const bool encoded = encoder.wait();
    return goesOnIf(encoded, "the video's encoder (ffmpeg) failed (" + encoder.endDescription() +
                                 "); nothing written");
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
    // A statement of its own, because arguments are evaluated in no fixed order and
    // endDescription() needs the process reaped.
    const bool encoded = soundEncoder.wait();
    return goesOnIf(encoded, "the soundtrack's encoder (ffmpeg) failed (" + soundEncoder.endDescription() +
                                 "); nothing written");
}

RunEnd muxVideo(const std::string& ffmpeg, const VideoWork& work, bool parts)
{
    ChildProcess muxer;
    // With `parts` this is the concat list, not a video.
    const std::string picture = parts ? work.partList() : work.picture();
    if (!muxer.start(muxerArguments(ffmpeg, picture, parts, work.encodedSoundtrack(), work.finished()),
                     false)) {
        say("cannot start " + ffmpeg);
        return 1;
    }
    const bool muxed = muxer.wait();
    return goesOnIf(muxed, std::string("the muxer (ffmpeg) failed to ") +
                               (parts ? "join the parts and add" : "add") + " the soundtrack (" +
                               muxer.endDescription() + "); nothing written");
}
