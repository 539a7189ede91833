#pragma once

#include "content/raster.hpp"

#include <SFML/Graphics/Image.hpp>

// The two intro logos, each a full 1920 x 1080 picture with the art at the centre and a
// transparent surround. The rasterizer must have its font loaded.
sf::Image drawLabelLogo(const Rasterizer& raster);
sf::Image drawTitleLogo(const Rasterizer& raster);

// The desktop icon, drawn from the title logo's art (its striped sun over the floor grid, the
// title's initial in the title's lettering) on a dark rounded plate, at the rasterizer's size,
// which should be square. The rasterizer must have its font loaded.
sf::Image drawIcon(const Rasterizer& raster);
