#include "app/screen_fit.hpp"

#include "state/picture.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// Centred on one axis; odd leftovers put the extra pixel after the picture.
int centred(std::int64_t room, std::int64_t size)
{
    return room > size ? static_cast<int>((room - size) / 2) : 0;
}

} // namespace

sf::IntRect pictureArea(sf::Vector2u windowSize)
{
    const std::int64_t width = windowSize.x;
    const std::int64_t height = windowSize.y;
    if (width == 0 || height == 0)
        return sf::IntRect(0, 0, 0, 0);

    // Integer arithmetic, rounded to the nearest pixel: the side that is relatively shorter
    // is filled and the other follows from the picture's aspect.
    std::int64_t areaWidth = width;
    std::int64_t areaHeight = height;
    if (width * pictureHeight <= height * pictureWidth)
        areaHeight = (width * pictureHeight * 2 + pictureWidth) / (pictureWidth * 2);
    else
        areaWidth = (height * pictureWidth * 2 + pictureHeight) / (pictureHeight * 2);
    return sf::IntRect(centred(width, areaWidth), centred(height, areaHeight), static_cast<int>(areaWidth),
                       static_cast<int>(areaHeight));
}

sf::View pictureView(sf::Vector2u windowSize)
{
    sf::View view(
        sf::FloatRect(0.f, 0.f, static_cast<float>(pictureWidth), static_cast<float>(pictureHeight)));
    const sf::IntRect area = pictureArea(windowSize);
    if (area.width > 0 && area.height > 0) {
        // SFML keeps the viewport as fractions of the target and rounds them back to pixels.
        const float width = static_cast<float>(windowSize.x);
        const float height = static_cast<float>(windowSize.y);
        view.setViewport(
            sf::FloatRect(area.left / width, area.top / height, area.width / width, area.height / height));
    }
    return view;
}

sf::IntRect placementArea(const std::vector<Monitor>& monitors, sf::Vector2u screenSize)
{
    for (const Monitor& monitor : monitors)
        if (monitor.primary && monitor.area.width > 0 && monitor.area.height > 0)
            return monitor.area;
    return sf::IntRect(0, 0, static_cast<int>(screenSize.x), static_cast<int>(screenSize.y));
}

sf::Vector2i centredPosition(const sf::IntRect& area, sf::Vector2u windowSize)
{
    const std::int64_t width = area.width > 0 ? area.width : 0;
    const std::int64_t height = area.height > 0 ? area.height : 0;
    return sf::Vector2i(area.left + centred(width, windowSize.x), area.top + centred(height, windowSize.y));
}

sf::Vector2i centredPosition(sf::Vector2u screenSize, sf::Vector2u windowSize)
{
    return centredPosition(sf::IntRect(0, 0, static_cast<int>(screenSize.x), static_cast<int>(screenSize.y)),
                           windowSize);
}

sf::IntRect windowedClientArea(const sf::IntRect& workArea, const FrameExtents& frame)
{
    // The room the client has once the frame is set around it, in 64 bits: a hostile or broken
    // work area cannot overflow it.
    const std::int64_t roomWidth = std::int64_t(workArea.width) - frame.left - frame.right;
    const std::int64_t roomHeight = std::int64_t(workArea.height) - frame.top - frame.bottom;
    std::int64_t width = pictureWidth;
    std::int64_t height = pictureHeight;
    if (roomWidth < width || roomHeight < height) {
        std::int64_t steps = std::min(roomWidth / 16, roomHeight / 9);
        if (steps < 1)
            steps = 1;
        width = steps * 16;
        height = steps * 9;
    }
    const std::int64_t left =
        std::int64_t(workArea.left) + frame.left + (roomWidth > width ? (roomWidth - width) / 2 : 0);
    const std::int64_t top =
        std::int64_t(workArea.top) + frame.top + (roomHeight > height ? (roomHeight - height) / 2 : 0);
    const auto held = [](std::int64_t value) {
        return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                         std::numeric_limits<int>::max()));
    };
    return sf::IntRect(held(left), held(top), static_cast<int>(width), static_cast<int>(height));
}
