#pragma once

// CPU drawing for the generated pictures: shapes and lettering become coverage masks through
// FreeType's antialiasing rasterizer and stroker, and masks are painted onto a floating-point
// canvas. Nothing here needs a display or an OpenGL context.

#include <SFML/Graphics/Image.hpp>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct Rgba {
    float r = 0.f, g = 0.f, b = 0.f, a = 1.f; // straight (not premultiplied), 0..1
};

Rgba mix(const Rgba& from, const Rgba& to, float t);

// A colour ramp: stops sorted by position, linear in between, clamped at the ends.
struct Ramp {
    std::vector<std::pair<float, Rgba>> stops;
    Rgba at(float t) const;
};

// Coverage, 0..1 per pixel, the size of the canvas.
struct Mask {
    int width = 0, height = 0;
    std::vector<float> value;

    Mask(int w, int h) : width(w), height(h), value(static_cast<size_t>(w) * h, 0.f) {}
    float& at(int x, int y) { return value[static_cast<size_t>(y) * width + x]; }
    float at(int x, int y) const { return value[static_cast<size_t>(y) * width + x]; }

    void unite(const Mask& other);     // max
    void subtract(const Mask& other);  // this * (1 - other)
    void intersect(const Mask& other); // this * other
    Mask shifted(int dx, int dy) const;
    // Three box passes each way: close to a Gaussian of about the given radius.
    void blur(int radius);
};

struct PathPoint {
    double x, y;
    bool onCurve; // false: quadratic control point
};

// Closed contours in picture coordinates (y down). Non-zero fill unless evenOdd.
struct Path {
    std::vector<std::vector<PathPoint>> contours;
    bool evenOdd = false;

    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void quadTo(double cx, double cy, double x, double y);
    void append(const Path& other);
    void transform(const std::function<void(double& x, double& y)>& fn);
    // Bounding box of all points, control points included.
    void bounds(double& left, double& top, double& right, double& bottom) const;

    static Path polygon(const std::vector<std::pair<double, double>>& points);
    static Path circle(double cx, double cy, double radius);
    static Path regular(double cx, double cy, double radius, int sides, double rotation);
    static Path rect(double left, double top, double right, double bottom);
};

class Rasterizer {
public:
    Rasterizer(int width, int height);
    ~Rasterizer();
    Rasterizer(const Rasterizer&) = delete;
    Rasterizer& operator=(const Rasterizer&) = delete;

    bool ok() const { return library != nullptr; }
    int width() const { return w; }
    int height() const { return h; }

    Mask fill(const Path& path) const;
    // A band of the given width centred on the path; open paths get round caps.
    Mask stroke(const Path& path, double width, bool open) const;

    bool loadFont(const std::string& file);
    // The text laid out on a baseline at y = 0 starting at x = 0, pixelSize pixels per em,
    // with extra space between letters.
    Path text(const std::string& text, double pixelSize, double tracking) const;

private:
    int w, h;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    void render(const FT_Outline& outline, Mask& into) const;
    // The caller owns the result and frees it with FT_Outline_Done.
    bool toOutline(const Path& path, FT_Outline& outline) const;
};

// Premultiplied floating-point RGBA.
class Canvas {
public:
    Canvas(int width, int height);
    int width() const { return w; }
    int height() const { return h; }

    // Lays colour over the canvas where the mask covers it.
    void paint(const Mask& mask, const std::function<Rgba(int x, int y)>& shader, float opacity = 1.f);
    void paint(const Mask& mask, const Rgba& colour, float opacity = 1.f);
    // Adds light: brightens what is below and raises coverage, for glows.
    void glow(const Mask& mask, const Rgba& colour, float strength);

    sf::Image toImage() const;

private:
    int w, h;
    std::vector<float> px;
};
