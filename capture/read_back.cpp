#include "capture/read_back.hpp"

#include "app/show_driver.hpp"
#include "capture/png_encode.hpp"
#include "capture/tool_lines.hpp"

#include <SFML/OpenGL.hpp>

#include <cstring>

bool OffScreenTargets::create()
{
    if (!small.create(64, 36) || !full.create(pictureWidth, pictureHeight)) {
        say("cannot create an off-screen " + std::to_string(pictureWidth) + "x" +
            std::to_string(pictureHeight) + " target");
        return false;
    }
    return true;
}

void readFrame(sf::RenderTexture& target, std::vector<sf::Uint8>& pixels)
{
    pixels.resize(std::size_t{pictureWidth} * pictureHeight * 4);
    target.setActive(true);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(pictureWidth), static_cast<GLsizei>(pictureHeight), GL_RGBA,
                 GL_UNSIGNED_BYTE, pixels.data());
}

bool saveStill(const std::vector<sf::Uint8>& pixels, const std::string& path)
{
    // OpenGL keeps the bottom row first; a PNG starts at the top.
    const std::size_t row = std::size_t{pictureWidth} * 4;
    std::vector<std::uint8_t> upright(pixels.size());
    for (unsigned y = 0; y < pictureHeight; ++y)
        std::memcpy(upright.data() + y * row, pixels.data() + (pictureHeight - 1 - y) * row, row);
    std::string error;
    if (writePng(upright.data(), pictureWidth, pictureHeight, path, error))
        return true;
    say("the still failed: " + error + "; nothing written");
    return false;
}

bool stillsWithinShow(const std::vector<StillRequest>& stills, std::int64_t framesRun)
{
    bool all = true;
    for (const StillRequest& still : stills) {
        if (still.frame >= framesRun) {
            say("the show ends at " + frameTimeText(framesRun - 1) + " (frame " +
                std::to_string(framesRun - 1) + "): no still at " + secondsText(still.seconds) + " for " +
                still.path);
            all = false;
        }
    }
    return all;
}
