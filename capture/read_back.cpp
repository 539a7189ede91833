#include "capture/read_back.hpp"

#include "app/show_driver.hpp"
#include "capture/png_encode.hpp"
#include "capture/tool_lines.hpp"

#include <SFML/Graphics/View.hpp>
#include <SFML/OpenGL.hpp>

#include <algorithm>
#include <cstring>

bool OffScreenTargets::create()
{
    if (!full.create(pictureWidth, pictureHeight)) {
        say("cannot create an off-screen " + std::to_string(pictureWidth) + "x" +
            std::to_string(pictureHeight) + " target");
        return false;
    }
    return true;
}

void readFrame(sf::RenderTexture& target, std::vector<sf::Uint8>& pixels)
{
    readAreas(target, {PictureArea{0, 0, pictureWidth, pictureHeight}}, pixels);
}

bool withinPicture(const PictureArea& area)
{
    return area.left < area.right && area.right <= pictureWidth && area.top < area.bottom &&
           area.bottom <= pictureHeight;
}

bool showsDefaultView(const sf::RenderTarget& target)
{
    const sf::View& view = target.getView();
    const float* matrix = view.getTransform().getMatrix();
    return view.getViewport() == sf::FloatRect(0.0f, 0.0f, 1.0f, 1.0f) &&
           std::equal(matrix, matrix + 16, target.getDefaultView().getTransform().getMatrix());
}

void readAreas(sf::RenderTexture& target, const std::vector<PictureArea>& areas,
               std::vector<sf::Uint8>& pixels)
{
    const std::size_t stride = std::size_t{pictureWidth} * 4;
    pixels.resize(stride * pictureHeight);
    target.setActive(true);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(pictureWidth));
    for (const PictureArea& area : areas) {
        if (!withinPicture(area))
            continue;
        // OpenGL counts rows from the bottom.
        const unsigned bottom = pictureHeight - area.bottom;
        glReadPixels(static_cast<GLint>(area.left), static_cast<GLint>(bottom),
                     static_cast<GLsizei>(area.right - area.left),
                     static_cast<GLsizei>(area.bottom - area.top), GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data() + bottom * stride + std::size_t{area.left} * 4);
    }
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

void writeAreas(sf::RenderTexture& target, const std::vector<PictureArea>& areas, const sf::Uint8* pixels)
{
    target.setActive(true);
    glBindTexture(GL_TEXTURE_2D, target.getTexture().getNativeHandle());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (const PictureArea& area : areas) {
        if (!withinPicture(area))
            continue;
        // The texture's rows count from the bottom, as OpenGL draws into it.
        glTexSubImage2D(
            GL_TEXTURE_2D, 0, static_cast<GLint>(area.left), static_cast<GLint>(pictureHeight - area.bottom),
            static_cast<GLsizei>(area.right - area.left), static_cast<GLsizei>(area.bottom - area.top),
            GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
    // SFML's note of the texture it last bound is no longer true.
    target.resetGLStates();
}

void drawAreas(OffScreenTargets& targets, const FramePicture& picture, const std::vector<PictureArea>& areas)
{
    sf::RenderTexture& target = targets.full;
    if (areas.size() == 1 && areas.front().left == 0 && areas.front().top == 0 &&
        areas.front().right == pictureWidth && areas.front().bottom == pictureHeight) {
        picture.drawOn(target);
        return;
    }
    // Each area is set to the clear colour by writing its pixels into the target's texture:
    // a clear limited by the scissor box costs the rasteriser several times more. A cleared
    // pixel holds the colour's bytes exactly, so the two give the same.
    std::vector<sf::Uint8>& cleared = targets.cleared;
    const sf::Color colour = picture.clearColour();
    if (cleared.empty() || targets.clearedTo != colour) {
        cleared.resize(std::size_t{pictureWidth} * pictureHeight * 4);
        for (std::size_t i = 0; i < cleared.size(); i += 4) {
            cleared[i] = colour.r;
            cleared[i + 1] = colour.g;
            cleared[i + 2] = colour.b;
            cleared[i + 3] = colour.a;
        }
        targets.clearedTo = colour;
    }
    writeAreas(target, areas, cleared.data());

    // SFML leaves the scissor test alone, and a fragment outside the scissor box is the only
    // one it drops: what is drawn inside comes out as in a whole drawing. In the default view
    // an area's pixels are the view's own coordinates, and only the layers that may reach an
    // area are drawn in it.
    const bool pixelsAreTheView = showsDefaultView(target);
    glEnable(GL_SCISSOR_TEST);
    for (const PictureArea& area : areas) {
        if (!withinPicture(area))
            continue;
        glScissor(static_cast<GLint>(area.left), static_cast<GLint>(pictureHeight - area.bottom),
                  static_cast<GLsizei>(area.right - area.left), static_cast<GLsizei>(area.bottom - area.top));
        if (pixelsAreTheView)
            picture.drawLayersReaching(target, sf::FloatRect(static_cast<float>(area.left), static_cast<float>(area.top),
                                                             static_cast<float>(area.right - area.left),
                                                             static_cast<float>(area.bottom - area.top)));
        else
            picture.drawLayersOn(target);
    }
    glDisable(GL_SCISSOR_TEST);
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
        // Frames count from 0: after 600 frames the last is 599, so a still at 600 is refused. The
        // loop goes on, so that each such still gets its line.
        if (still.frame >= framesRun) {
            say("the show ends at " + frameTimeText(framesRun - 1) + " (frame " +
                std::to_string(framesRun - 1) + "): no still at " + secondsText(still.seconds) + " for " +
                still.path);
            all = false;
        }
    }
    return all;
}
