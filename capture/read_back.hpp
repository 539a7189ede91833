#pragma once

// The show's frames off-screen and back: the two targets the show is drawn on, a frame's
// pixels read back from OpenGL, and stills saved from them.

#include "app/show_driver.hpp"
#include "capture/options.hpp"

#include <SFML/Config.hpp>
#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/RenderTexture.hpp>

#include <cstdint>
#include <string>
#include <vector>

// The target the frames are drawn on, of the picture's size. Frames that nobody asked to see
// are composed, so that the show's state advances as it does live, but not drawn.
struct OffScreenTargets {
    sf::RenderTexture full;
    // The picture's size in pixels of one colour, for setting areas of the target to it.
    std::vector<sf::Uint8> cleared;
    sf::Color clearedTo;
    // Makes it; false, with a line, when OpenGL cannot.
    bool create();
};

// The frame's pixels as OpenGL keeps them: RGBA, the bottom row first. Reading the render
// texture's framebuffer directly is several times faster than copying its texture to an image.
void readFrame(sf::RenderTexture& target, std::vector<sf::Uint8>& pixels);
// The same for the areas `areas` alone, each pixel where readFrame puts it; the others are
// left as they were.
void readAreas(sf::RenderTexture& target, const std::vector<PictureArea>& areas,
               std::vector<sf::Uint8>& pixels);

// True when the area is not empty and lies within the picture.
bool withinPicture(const PictureArea& area);
// True when the target shows its default view over the whole of it: the view's coordinates are
// then the target's pixels.
bool showsDefaultView(const sf::RenderTarget& target);

// Sets the target's pixels in each of the areas `areas` to `pixels`, the area's rows from the
// bottom up as OpenGL keeps them, by writing the target's texture.
void writeAreas(sf::RenderTexture& target, const std::vector<PictureArea>& areas, const sf::Uint8* pixels);

// Draws `picture` on the full target within the areas `areas` alone, each pixel exactly as
// drawing it whole would; the rest of the target is left as it was.
void drawAreas(OffScreenTargets& targets, const FramePicture& picture, const std::vector<PictureArea>& areas);

// Writes a frame read back as a PNG, upright; false, with a line that says why, when it cannot.
// The file is written whole under a temporary name beside it and only then renamed
// (capture/whole_file.hpp), so that a failed save leaves no PNG, broken or whole.
bool saveStill(const std::vector<sf::Uint8>& pixels, const std::string& path);

// Says of each still asked for at or after the show's end (it ran `framesRun` frames) that
// there is none; false when there was one.
bool stillsWithinShow(const std::vector<StillRequest>& stills, std::int64_t framesRun);
