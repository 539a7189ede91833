#pragma once

// The show's picture: its size in pixels and its frame rate. The scenes draw in these
// coordinates whatever the target, and the capture tool plays exactly this many frames a second.

constexpr unsigned pictureWidth = 1920;
constexpr unsigned pictureHeight = 1080;
constexpr unsigned framesPerSecond = 60;
