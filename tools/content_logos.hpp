#pragma once

#include "content_raster.hpp"

#include <SFML/Graphics/Image.hpp>

// The two intro logos, each a full 1920 x 1080 picture with the art at the centre and a
// transparent surround. The rasterizer must have its font loaded.
sf::Image drawLabelLogo(const Rasterizer& raster);
sf::Image drawTitleLogo(const Rasterizer& raster);
