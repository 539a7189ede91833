#include "state/fader_steps.hpp"

#include "state/screen_fader.hpp"
#include "state/show_state.hpp"
#include "state/sprite_draw.hpp"

#include <SFML/Graphics/Color.hpp>

void updateFader(float frameTime)
{
    // The bound is tested on the new value in the same call, so the frame on which the fade
    // crosses it is already drawn at the bound.
    if (fader.direction == fadeIntoBlack) {
        fader.alpha = fader.alpha + fader.speed * frameTime;
        if (fader.alpha >= 1.0f) {
            fader.alpha = 1.0f;
            fader.direction = fadeIdle;
        }
    } else if (fader.direction == fadeOutOfBlack) {
        fader.alpha = fader.alpha - fader.speed * frameTime;
        if (fader.alpha <= 0.0f) {
            fader.alpha = 0.0f;
            fader.direction = fadeIdle;
        }
    }
}

void drawFader(sf::RenderTarget& target)
{
    // Without the sprite "black" there is nothing to lay over the frame.
    if (fader.overlay == nullptr)
        return;

    // The overlay is the scenes' background sprite too: hand it back in its own alpha. At the
    // alpha byte 0 (the whole intro, and the names once the fade from black is over) it is not
    // drawn, since it could not change a pixel.
    const sf::Uint8 ownAlpha = fader.overlay->getColor().a;
    fader.overlay->setColor(sf::Color(255, 255, 255, opacityToAlpha(fader.alpha)));
    drawSprite(target, *fader.overlay);
    fader.overlay->setColor(sf::Color(255, 255, 255, ownAlpha));
}
