#include "app/frame.hpp"

#include "registry/music_manager.hpp"
#include "registry/sprite_manager.hpp"
#include "registry/texture_manager.hpp"
#include "scenes/intro.hpp"
#include "scenes/name_scroller.hpp"
#include "state/fader_steps.hpp"
#include "state/show_state.hpp"

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Sprite.hpp>

void loadShow()
{
    // A font that fails to load is reported by SFML; the show goes on without usable text.
    font.loadFromFile("assets/font.ttf");
    displayText.setFont(font);
    displayText.setFillColor(sf::Color(255, 255, 255, 255));
    displayText.setCharacterSize(64);

    // Sprites name their textures by key, so textures come first. Each registry reports its
    // own faults and the show goes on with whatever it holds.
    TextureManager::loadFile("assets/textures.json");
    SpriteManager::loadFile("assets/sprites.json");
    MusicManager::loadFile("assets/music.json");

    fader.overlay = SpriteManager::get("black");
}

namespace {

// The window loop's frame, kept so that its layers' storage is reused from frame to frame.
FramePicture windowFrame;

} // namespace

void frameStep(sf::RenderTarget& target, float frameTime)
{
    composeFrame(target, frameTime, windowFrame);
    windowFrame.drawOn(target);
}

void composeFrame(sf::RenderTarget& target, float frameTime, FramePicture& picture)
{
    updateFader(frameTime);
    picture.restart(sf::Color(0, 0, 0, 255));
    const FramePicture::Composing composing(picture);

    // A new scene number takes effect on the next frame.
    switch (sceneNumber) {
    case sceneIntro: sceneNumber = introFrame(target, frameTime); break;
    case sceneNameScroller: sceneNumber = nameScrollerFrame(target, frameTime); break;
    case sceneEnd: running = false; break;
    default: break;
    }

    drawFader(target);
}

void readySpriteDrawing(sf::RenderTarget& target)
{
    for (const auto& entry : spriteTable) {
        if (!entry.second || entry.second->getTexture() == nullptr)
            continue;
        sf::Sprite unseen = *entry.second;
        unseen.setColor(sf::Color(255, 255, 255, 0));
        target.draw(unseen, sf::RenderStates::Default);
    }
}
