#include "capture/encoder_arguments.hpp"

#include "app/show_driver.hpp"
#include "capture/colour.hpp"

std::vector<std::string> encoderArguments(const std::string& ffmpeg, const std::string& picture,
                                          unsigned threads)
{
    // The frames are tagged as they come in as well as the stream as it goes out: ffmpeg 7.1
    // converts untagged frames into the colours that the output's tags name (taking them for
    // BT.601), which shifts every colour, and leaves the primaries and transfer unknown.
    const std::vector<std::string> tags = colourTagArguments();
    // clang-format off
    std::vector<std::string> args = {ffmpeg, "-hide_banner", "-loglevel", "error", "-xerror", "-y",
            "-f", "rawvideo", "-pixel_format", "yuv420p",
            "-video_size", std::to_string(pictureWidth) + "x" + std::to_string(pictureHeight),
            "-framerate", std::to_string(framesPerSecond)};
    args.insert(args.end(), tags.begin(), tags.end());
    args.insert(args.end(), {"-i", "pipe:0",
            "-an", "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p"});
    // clang-format on
    args.insert(args.end(), tags.begin(), tags.end());
    args.insert(args.end(), {"-threads", std::to_string(threads), "-f", "mp4", "file:" + picture});
    return args;
}

std::vector<std::string> soundEncoderArguments(const std::string& ffmpeg, const std::string& soundtrack,
                                               const std::string& encoded)
{
    return {ffmpeg,
            "-hide_banner",
            "-loglevel",
            "error",
            "-xerror",
            "-nostdin",
            "-y",
            "-i",
            "file:" + soundtrack,
            "-vn",
            "-c:a",
            "aac",
            "-b:a",
            "192k",
            "-f",
            "mp4",
            "file:" + encoded};
}

std::vector<std::string> muxerArguments(const std::string& ffmpeg, const std::string& picture, bool parts,
                                        const std::string& encodedSoundtrack, const std::string& finished)
{
    std::vector<std::string> input = {"-i", "file:" + picture};
    if (parts)
        input = {"-f", "concat", "-i", "file:" + picture};
    std::vector<std::string> args = {ffmpeg,    "-hide_banner", "-loglevel", "error",
                                     "-xerror", "-nostdin",     "-y"};
    args.insert(args.end(), input.begin(), input.end());
    args.insert(args.end(),
                {"-i", "file:" + encodedSoundtrack, "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy", "-c:a",
                 "copy", "-movflags", "+faststart", "-f", "mp4", "file:" + finished});
    return args;
}
