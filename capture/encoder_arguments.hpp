#pragma once

// ffmpeg's command lines: the encoder that takes the frames, the one that encodes the
// soundtrack, and the muxer that lays the soundtrack over the picture. Every file is named with "file:", so
// that a name holding a colon is never taken for a protocol. Each runs with -xerror: without it
// ffmpeg ends with status 0 when the last write of its file (the MP4 trailer) fails, on a full
// disk say, and the file it leaves has no index.

#include <string>
#include <vector>

// The encoder of the frames as the frame writer hands them over (yuv420p, the top row first,
// converted as the stream's colour tags say) into `picture`, H.264 in MP4 without sound.
// `threads` 0 leaves the encoder's threads to ffmpeg.
std::vector<std::string> encoderArguments(const std::string& ffmpeg, const std::string& picture,
                                          unsigned threads = 0);

// The soundtrack from the WAV file `soundtrack` into `encoded`, AAC at 192 kbit/s in MP4. It
// runs while the frames are drawn, so that the muxer only copies.
std::vector<std::string> soundEncoderArguments(const std::string& ffmpeg, const std::string& soundtrack,
                                               const std::string& encoded);

// The picture from `picture`, or with `parts` the parts joined as they stand by the concat
// list `picture` (which names them relative to itself), and the encoded soundtrack over the
// whole, into `finished`. Neither is encoded again.
std::vector<std::string> muxerArguments(const std::string& ffmpeg, const std::string& picture, bool parts,
                                        const std::string& encodedSoundtrack, const std::string& finished);
