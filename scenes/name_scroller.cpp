#include "scenes/name_scroller.hpp"

#include "registry/sprite_manager.hpp"
#include "registry/texture_manager.hpp"
#include "scenes/names.hpp"
#include "state/picture.hpp"
#include "state/show_state.hpp"
#include "state/sprite_draw.hpp"

#include <SFML/Graphics/Sprite.hpp>
#include <SFML/System/String.hpp>

namespace {

// The scene's own state, kept for the whole run. The scroller list itself is defined with
// the other process-wide objects.
struct ScrollerState {
    bool firstFrame = true;
    // Index of the entry released last; all ones means none yet, and the first increment
    // wraps it to 0.
    std::uint32_t releaseCursor = 0xFFFFFFFFu;
    float releaseTimer = 0.0f;
    bool allReleased = false;
    float endTimer = 0.0f;
    sf::Sprite* background = nullptr;
    bool backgroundIsBlack = false; // every texel of its texture is opaque black
};

ScrollerState scroller;

constexpr float riseSpeed = 200.0f;                           // pixels per second
constexpr float showWidth = static_cast<float>(pictureWidth); // the show's width, not the target's

// SFML lays each letter's quad a pixel beyond the bounds it gives for the text; the margin
// covers that pixel and one more.
constexpr float inkMargin = 2.0f;

// The part of the picture that the target shows: its view's rectangle (any rotation taken as
// the rectangle around it).
sf::FloatRect shownArea(const sf::RenderTarget& target)
{
    return target.getView().getInverseTransform().transformRect(sf::FloatRect(-1.0f, -1.0f, 2.0f, 2.0f));
}

// Whether the entry's letters lie wholly above or wholly below what the target shows, so that
// drawing it could not change a pixel. Known only once the entry has been measured.
bool whollyOutside(const ScrollerEntry& entry, const sf::FloatRect& shown)
{
    return entry.measured && (entry.y + entry.inkBottom + inkMargin <= shown.top ||
                              entry.y + entry.inkTop - inkMargin >= shown.top + shown.height);
}

} // namespace

void pushScrollerEntry(const std::string& text)
{
    ScrollerEntry entry;
    entry.text = text;
    scrollerList.push_back(entry);
}

bool releaseNextScrollerEntry()
{
    ++scroller.releaseCursor;
    if (scroller.releaseCursor < scrollerList.size()) {
        scrollerList[scroller.releaseCursor].active = true;
        return false;
    }
    return true;
}

void moveScrollerEntries(float frameTime)
{
    for (ScrollerEntry& entry : scrollerList) {
        if (entry.active)
            entry.y = entry.y - frameTime * riseSpeed;
    }
}

void drawScrollerEntries(sf::RenderTarget& target)
{
    // Most names, once risen past the top, are neither laid out nor drawn again: nothing of
    // them could reach the picture. Every name is laid out on the frame it is released, as
    // before, so its letters enter the font's texture in the same order.
    const sf::FloatRect shown = shownArea(target);
    for (ScrollerEntry& entry : scrollerList) {
        if (!entry.active || whollyOutside(entry, shown))
            continue;
        // The names are UTF-8: each letter becomes one glyph, also outside ASCII.
        displayText.setString(sf::String::fromUtf8(entry.text.begin(), entry.text.end()));
        const sf::FloatRect bounds = displayText.getGlobalBounds();
        displayText.setPosition((showWidth - bounds.width) * 0.5f, entry.y);
        // A text without letters (no font) is measured again next time.
        const sf::FloatRect ink = displayText.getGlobalBounds();
        if (!entry.measured && ink.height > 0.0f) {
            entry.measured = true;
            entry.inkTop = ink.top - entry.y;
            entry.inkBottom = ink.top + ink.height - entry.y;
        }
        if (!whollyOutside(entry, shown))
            drawText(target, displayText);
    }
}

std::int32_t nameScrollerFrame(sf::RenderTarget& target, float frameTime)
{
    if (scroller.firstFrame) {
        // Fade in from black over two seconds; this frame itself is drawn fully black.
        fader.alpha = 1.0f;
        fader.direction = fadeOutOfBlack;
        fader.speed = 0.5f;
        scroller.firstFrame = false;
        scroller.background = SpriteManager::get("black");
        scroller.backgroundIsBlack = scroller.background != nullptr &&
                                     TextureManager::isOpaqueBlack(scroller.background->getTexture());
        for (const char* name : scrollerNames)
            pushScrollerEntry(name);
    }

    // At most one release per frame: the overshoot past the threshold is dropped.
    scroller.releaseTimer += frameTime;
    if (scroller.releaseTimer > scrollerReleaseEvery) {
        scroller.releaseTimer = 0.0f;
        scroller.allReleased = releaseNextScrollerEntry();
    }

    if (scroller.allReleased) {
        scroller.endTimer += frameTime;
        if (scroller.endTimer > scrollerEndAfter)
            running = false;
    }

    // A missing "black" has been reported by the registry; the frame's clear stands in for it,
    // as it does for one of that opaque black, which is not drawn again.
    if (scroller.background != nullptr)
        drawBackdrop(target, *scroller.background, scroller.backgroundIsBlack);
    moveScrollerEntries(frameTime);
    drawScrollerEntries(target);
    return sceneNameScroller;
}

void resetNameScrollerScene()
{
    scroller = ScrollerState();
    scrollerList.clear();
}
