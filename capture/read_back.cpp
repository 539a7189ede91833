/*
 * Takes drawn frames out of OpenGL and stores chosen ones as PNG files. A frame is read into the
 * caller's buffer, and saveStill flips its own copy, so the same bytes can still go to the video
 * writer unchanged. Once the show has ended, its frame count tells which stills were never
 * reached.
 */
#include "capture/read_back.hpp"

#include "app/show_driver.hpp"
#include "capture/tool_lines.hpp"
#include "capture/work_folder_names.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/OpenGL.hpp>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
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
    // glReadPixels reads from whichever context and framebuffer are current, so the target must be
    // made active first.
    target.setActive(true);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(pictureWidth), static_cast<GLsizei>(pictureHeight), GL_RGBA,
                 GL_UNSIGNED_BYTE, pixels.data());
}

bool saveStill(const std::vector<sf::Uint8>& pixels, const std::string& path)
{
    sf::Image image;
    image.create(pictureWidth, pictureHeight, pixels.data());
    image.flipVertically();

    // The process id keeps processes saving the same still apart, the ending tells SFML to write a
    // PNG, and staying in the same folder lets the rename replace the final file in one step.
    const std::string temporary =
        folderOf(path) + "/." + baseOf(path) + "." + std::to_string(getpid()) + ".png";
    if (!image.saveToFile(temporary)) {
        ::unlink(temporary.c_str());
        say("cannot write " + path);
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        say("cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    return true;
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
