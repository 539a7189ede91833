#include "scenes/intro.hpp"

#include "registry/music_manager.hpp"
#include "registry/sprite_manager.hpp"
#include "registry/texture_manager.hpp"
#include "state/show_state.hpp"
#include "state/sprite_draw.hpp"
#include "tween/easing.hpp"
#include "tween/tween.hpp"

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Sprite.hpp>

namespace {

// The intro's own state, kept for the whole run.
struct IntroState {
    bool firstFrame = true;
    std::int32_t step = 0;
    float stepTimer = 0.0f; // seconds since the last step change
    sf::Sprite* firstLogo = nullptr;
    sf::Sprite* secondLogo = nullptr;
    sf::Sprite* background = nullptr;
    bool backgroundIsBlack = false; // every texel of its texture is opaque black
    float firstAlpha = 0.0f;
    float secondAlpha = 0.0f;
    Tween firstTween;
    Tween secondTween;
};

IntroState intro;

void setLogoColor(sf::Sprite* logo, float alpha)
{
    // A missing logo has been reported by the registry; the timeline runs on without it.
    if (logo != nullptr)
        logo->setColor(sf::Color(255, 255, 255, opacityToAlpha(alpha)));
}

// A logo at the alpha byte 0 (the second one for the first 7 s, the first after its fade out)
// is not drawn: it would leave the picture as it was.
void drawIfLoaded(sf::RenderTarget& target, const sf::Sprite* sprite)
{
    if (sprite != nullptr)
        drawSprite(target, *sprite);
}

// Advances a tween that is playing and hands its value to the logo's alpha.
void advance(Tween& tween, float& alpha, float frameTime)
{
    if (!tween.playing)
        return;
    tween.update(frameTime);
    alpha = tween.value;
}

} // namespace

std::int32_t introFrame(sf::RenderTarget& target, float frameTime)
{
    if (intro.firstFrame) {
        MusicManager::play("demo_song", true, 0.0);
        intro.firstFrame = false;
        intro.firstLogo = SpriteManager::get("tulvo");
        intro.secondLogo = SpriteManager::get("morbeku");
        intro.background = SpriteManager::get("black");
        intro.backgroundIsBlack =
            intro.background != nullptr && TextureManager::isOpaqueBlack(intro.background->getTexture());
        intro.firstAlpha = 0.0f;
        intro.secondAlpha = 0.0f;
        intro.firstTween.setup(0.0f, 1.0f, 2.0f, 0.0f, EasingType::Linear);
        intro.secondTween.setup(0.0f, 1.0f, 2.0f, 0.0f, EasingType::Linear);
    }

    // Thresholds are strict, and a step change drops the overshoot.
    intro.stepTimer += frameTime;
    switch (intro.step) {
    case 0:
        if (intro.stepTimer > 2.0f) {
            intro.step = 1;
            intro.stepTimer = 0.0f;
            intro.firstTween.play();
        }
        break;
    case 1:
        if (intro.stepTimer > 5.0f) {
            intro.step = 2;
            intro.stepTimer = 0.0f;
            intro.firstTween.setup(1.0f, 0.0f, 2.0f, 0.0f, EasingType::Linear);
            intro.firstTween.play();
            intro.secondTween.play();
        }
        break;
    case 2:
        if (intro.stepTimer > 5.0f) {
            intro.step = 3;
            intro.stepTimer = 0.0f;
            intro.secondTween.setup(1.0f, 0.0f, 2.0f, 0.0f, EasingType::Linear);
            intro.secondTween.play();
        }
        break;
    case 3:
        // Hand over: this frame shows only the cleared target and the fader's overlay.
        if (intro.stepTimer > 5.0f)
            return sceneNameScroller;
        break;
    default: break;
    }

    advance(intro.firstTween, intro.firstAlpha, frameTime);
    advance(intro.secondTween, intro.secondAlpha, frameTime);

    setLogoColor(intro.firstLogo, intro.firstAlpha);
    setLogoColor(intro.secondLogo, intro.secondAlpha);

    // The frame was just cleared to opaque black; a background of that black is not drawn again.
    if (intro.background != nullptr)
        drawBackdrop(target, *intro.background, intro.backgroundIsBlack);
    drawIfLoaded(target, intro.firstLogo);
    drawIfLoaded(target, intro.secondLogo);
    return sceneIntro;
}

void resetIntroScene() { intro = IntroState(); }
