#pragma once

// What the show offers a program that drives it frame by frame in place of the window loop
// (the capture tool): the start-up (loadShow, app/frame.hpp), one frame step and what it
// reports, and the few facts about the show that such a program needs. It reads the show's
// process-wide state itself, so that the program never reaches below app/.

#include "app/frame.hpp"
#include "state/music_entry.hpp"
#include "state/picture.hpp"

#include <SFML/Graphics/RenderTarget.hpp>

#include <cstddef>

// The scene a frame ran.
enum class ShowScene { intro, nameScroller, end };

// What one frame step did, and where it left the show.
struct FrameReport {
    ShowScene scene = ShowScene::intro; // the scene this frame ran
    bool goesOn = true;                 // false once the show has ended: no frame follows
    std::size_t names = 0;              // the name scroller's names (its first frame fills them in)
    unsigned songPlays = 0;             // how many times the show has asked its player to play
};

// One frame of the show on `target` (frameStep), and what it did.
FrameReport stepShow(sf::RenderTarget& target, float frameTime);

// One frame of the show composed into `picture` and not drawn (composeFrame), for a target of
// `target`'s size and view, and what it did: the show advances as in stepShow, and
// picture.drawOn gives the very frame that stepShow would have drawn.
FrameReport composeShow(sf::RenderTarget& target, float frameTime, FramePicture& picture);

// The name scroller's two timers, in seconds: a name is released every `releaseEvery`, and
// the show ends `endAfter` after a release has found no name left.
struct NameScrollerTimers {
    double releaseEvery = 0.0;
    double endAfter = 0.0;
};
NameScrollerTimers nameScrollerTimers();

// The song the intro plays: its key in assets/music.json, and its entry there (nullptr when
// the list has none).
extern const char* const showSongKey;
const MusicEntry* showSong();
