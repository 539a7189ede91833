#include "app/show_driver.hpp"

#include "registry/music_manager.hpp"
#include "scenes/name_scroller.hpp"
#include "state/show_state.hpp"

// What scenes/intro.cpp plays on its first frame.
const char* const showSongKey = "demo_song";

namespace {

ShowScene sceneFor(std::int32_t number)
{
    switch (number) {
    case sceneIntro: return ShowScene::intro;
    case sceneNameScroller: return ShowScene::nameScroller;
    // sceneEnd: frameStep sets no other number.
    default: return ShowScene::end;
    }
}

// What the frame just run left behind, with the scene it ran.
FrameReport reportAfter(ShowScene scene)
{
    FrameReport report;
    report.scene = scene;
    report.goesOn = running;
    report.names = scrollerList.size();
    report.songPlays = MusicManager::playCalls();
    return report;
}

} // namespace

FrameReport stepShow(sf::RenderTarget& target, float frameTime)
{
    // The scene that frameStep runs now; it sets the next frame's.
    const ShowScene scene = sceneFor(sceneNumber);
    frameStep(target, frameTime);
    return reportAfter(scene);
}

FrameReport composeShow(sf::RenderTarget& target, float frameTime, FramePicture& picture)
{
    const ShowScene scene = sceneFor(sceneNumber);
    composeFrame(target, frameTime, picture);
    return reportAfter(scene);
}

NameScrollerTimers nameScrollerTimers()
{
    NameScrollerTimers timers;
    timers.releaseEvery = static_cast<double>(scrollerReleaseEvery);
    timers.endAfter = static_cast<double>(scrollerEndAfter);
    return timers;
}

const MusicEntry* showSong() { return MusicManager::find(showSongKey); }
