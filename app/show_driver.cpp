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

} // namespace

FrameReport stepShow(sf::RenderTarget& target, float frameTime)
{
    FrameReport report;
    // The scene that frameStep runs now; it sets the next frame's.
    report.scene = sceneFor(sceneNumber);
    frameStep(target, frameTime);
    report.goesOn = running;
    report.names = scrollerList.size();
    report.songPlays = MusicManager::playCalls();
    return report;
}

NameScrollerTimers nameScrollerTimers()
{
    NameScrollerTimers timers;
    timers.releaseEvery = static_cast<double>(scrollerReleaseEvery);
    timers.endAfter = static_cast<double>(scrollerEndAfter);
    return timers;
}

const MusicEntry* showSong() { return MusicManager::find(showSongKey); }
