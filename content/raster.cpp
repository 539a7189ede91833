/*
 * Turns vector outlines and font glyphs into antialiased coverage masks with FreeType, and
 * composites colour through them into an SFML image. A Path holds contours in picture pixels, y
 * growing downward; fill() and stroke() convert it to a FreeType outline and collect the rendered
 * spans in a Mask of the rasterizer's size. Masks are combined pixel by pixel, so those used
 * together must share a size, and the Canvas must match it. The Canvas keeps premultiplied float
 * RGBA, which paint() and glow() change in call order and toImage() converts to straight 8-bit
 * colour. text() needs a font loaded first.
 */
#include "content/raster.hpp"

#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

float clamp01(float v) { return std::min(1.f, std::max(0.f, v)); }

// Box average of one row or column, samples outside counting as 0, so edges fade out.
void boxPass(float* data, int count, int stride, int radius, std::vector<float>& scratch)
{
    // The results overwrite the input, so the averages have to be read from a copy.
    scratch.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        scratch[i] = data[static_cast<size_t>(i) * stride];
    // The divisor stays the full window width at the ends too, which is what makes edges fade: for
    // three samples of 1 and radius 1 the results are 2/3, 1 and 2/3.
    const float norm = 1.f / static_cast<float>(2 * radius + 1);
    double sum = 0.0;
    // Starts with the right half of the window around sample 0; the left half lies outside and
    // counts as 0.
    for (int i = 0; i <= radius && i < count; ++i)
        sum += scratch[i];
    for (int i = 0; i < count; ++i) {
        data[static_cast<size_t>(i) * stride] = static_cast<float>(sum) * norm;
        // A running sum: the window for i + 1 gains the sample at i + radius + 1 and loses the one
        // at i - radius, so the cost does not depend on the radius.
        const int add = i + radius + 1;
        const int drop = i - radius;
        if (add < count)
            sum += scratch[add];
        if (drop >= 0)
            sum -= scratch[drop];
    }
}

// What the span callback receives through FreeType's untyped user pointer.
struct SpanTarget {
    Mask* mask;
};

void collectSpans(int y, int count, const FT_Span* spans, void* user)
{
    Mask& mask = *static_cast<SpanTarget*>(user)->mask;
    // The outline's y grows upward; picture rows grow downward.
    const int row = mask.height - 1 - y;
    if (row < 0 || row >= mask.height)
        return;
    for (int i = 0; i < count; ++i) {
        const float cover = static_cast<float>(spans[i].coverage) / 255.f;
        const int begin = std::max(0, static_cast<int>(spans[i].x));
        const int end = std::min(mask.width, static_cast<int>(spans[i].x) + static_cast<int>(spans[i].len));
        for (int x = begin; x < end; ++x) {
            float& v = mask.at(x, row);
            // Keeping the larger value means a second span over the same pixel cannot lower its
            // coverage or push it above 1.
            v = std::max(v, cover);
        }
    }
}

} // namespace

Rgba mix(const Rgba& from, const Rgba& to, float t)
{
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
            from.a + (to.a - from.a) * t};
}

// The colour at t, blended linearly between the two stops around it. Stops must be in ascending
// order. Values outside the range take the nearest end's colour, so callers need not clamp. In a
// ramp with stops at 0.40 and 0.50, t = 0.45 gives an even mix of the two.
Rgba Ramp::at(float t) const
{
    if (stops.empty())
        return {};
    if (t <= stops.front().first)
        return stops.front().second;
    for (size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].first) {
            const float span = stops[i].first - stops[i - 1].first;
            const float f = span > 0.f ? (t - stops[i - 1].first) / span : 1.f;
            return mix(stops[i - 1].second, stops[i].second, f);
        }
    }
    return stops.back().second;
}

// The larger coverage wins, so overlapping shapes stay within 0 to 1. This and the two methods
// below expect both masks to have the same size, since they walk the values by index.
void Mask::unite(const Mask& other)
{
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = std::max(value[i], other.value[i]);
}

// Multiplies by what the other mask leaves uncovered, so soft edges stay soft: 0.5 minus 0.5 gives
// 0.25, not 0.
void Mask::subtract(const Mask& other)
{
    for (size_t i = 0; i < value.size(); ++i)
        value[i] *= 1.f - other.value[i];
}

void Mask::intersect(const Mask& other)
{
    for (size_t i = 0; i < value.size(); ++i)
        value[i] *= other.value[i];
}

// Positive dx moves right and positive dy moves down. Pixels whose source lies outside the mask
// are skipped; nothing wraps around.
Mask Mask::shifted(int dx, int dy) const
{
    Mask out(width, height);
    for (int y = 0; y < height; ++y) {
        const int sy = y - dy;
        if (sy < 0 || sy >= height)
            continue;
        for (int x = 0; x < width; ++x) {
            const int sx = x - dx;
            if (sx >= 0 && sx < width)
                out.at(x, y) = at(sx, sy);
        }
    }
    return out;
}

void Mask::blur(int radius)
{
    // Three box passes come close to a Gaussian blur. Half the radius is used per pass, so a
    // radius of 22 gives a box radius of 11 and a total reach of 33 pixels. The floor of 1 means
    // that even radius 0 softens a little.
    const int box = std::max(1, radius / 2);
    std::vector<float> scratch;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y)
            boxPass(&value[static_cast<size_t>(y) * width], width, 1, box, scratch);
        for (int x = 0; x < width; ++x)
            boxPass(&value[static_cast<size_t>(x)], height, width, box, scratch);
    }
}

// Starts a new contour. lineTo() and quadTo() add to the latest one, so a path must begin with
// this call.
void Path::moveTo(double x, double y) { contours.push_back({{x, y, true}}); }

void Path::lineTo(double x, double y) { contours.back().push_back({x, y, true}); }

// Stores the control point as an off-curve point followed by the end point; toOutline() turns the
// flag into FreeType's tag for a quadratic curve.
void Path::quadTo(double cx, double cy, double x, double y)
{
    contours.back().push_back({cx, cy, false});
    contours.back().push_back({x, y, true});
}

void Path::append(const Path& other)
{
    contours.insert(contours.end(), other.contours.begin(), other.contours.end());
}

void Path::transform(const std::function<void(double& x, double& y)>& fn)
{
    for (auto& contour : contours)
        for (auto& p : contour)
            fn(p.x, p.y);
}

// The box of all stored points, control points included, so it can be larger than the visible
// curve. With no points it comes back inverted, left and top at 1e300 and right and bottom at
// -1e300, and callers that divide by its size must allow for that.
void Path::bounds(double& left, double& top, double& right, double& bottom) const
{
    left = top = 1e300;
    right = bottom = -1e300;
    for (const auto& contour : contours)
        for (const auto& p : contour) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
}

// Needs at least one point. The first is not repeated at the end, because filling and closed
// stroking join the last point to it.
Path Path::polygon(const std::vector<std::pair<double, double>>& points)
{
    Path path;
    path.moveTo(points.front().first, points.front().second);
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i].first, points[i].second);
    return path;
}

Path Path::circle(double cx, double cy, double radius)
{
    // Eight quadratic arcs; the control points sit on the bisectors at r / cos(22.5 deg).
    const double pi = 3.14159265358979323846;
    const double controlRadius = radius / std::cos(pi / 8.0);
    Path path;
    path.moveTo(cx + radius, cy);
    // Each arc spans 45 degrees, with its control point halfway, where the tangents at its two
    // ends meet. That makes neighbouring arcs join without a corner.
    for (int i = 0; i < 8; ++i) {
        const double mid = (i + 0.5) * pi / 4.0;
        const double end = (i + 1) * pi / 4.0;
        path.quadTo(cx + controlRadius * std::cos(mid), cy + controlRadius * std::sin(mid),
                    cx + radius * std::cos(end), cy + radius * std::sin(end));
    }
    return path;
}

Path Path::regular(double cx, double cy, double radius, int sides, double rotation)
{
    std::vector<std::pair<double, double>> points;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < sides; ++i) {
        // The angle grows clockwise on screen, as y points down, and rotation 0 puts the first
        // corner to the right of the centre.
        const double angle = rotation + 2.0 * pi * i / sides;
        points.emplace_back(cx + radius * std::cos(angle), cy + radius * std::sin(angle));
    }
    return polygon(points);
}

Path Path::rect(double left, double top, double right, double bottom)
{
    return polygon({{left, top}, {right, top}, {right, bottom}, {left, bottom}});
}

Rasterizer::Rasterizer(int width, int height) : w(width), h(height)
{
    // A failed start leaves library null, which the drawing and font methods test before using
    // FreeType.
    if (FT_Init_FreeType(&library) != 0) {
        std::cerr << "morbeku-content: FreeType does not start." << std::endl;
        library = nullptr;
    }
}

Rasterizer::~Rasterizer()
{
    // The face goes first: FT_Done_FreeType also destroys the faces that belong to the library, so
    // the reverse order would release this one twice.
    if (face != nullptr)
        FT_Done_Face(face);
    if (library != nullptr)
        FT_Done_FreeType(library);
}

// Converts to FreeType's form. On true the caller owns the outline and must release it with
// FT_Outline_Done; on false there is nothing to release. An empty path counts as false, so fill()
// and stroke() return their mask undrawn.
bool Rasterizer::toOutline(const Path& path, FT_Outline& outline) const
{
    size_t points = 0;
    for (const auto& contour : path.contours)
        points += contour.size();
    // FreeType counts points and contours in shorts.
    if (points == 0 || points > 32000 || path.contours.size() > 32000)
        return false;
    if (FT_Outline_New(library, static_cast<FT_UInt>(points), static_cast<FT_Int>(path.contours.size()),
                       &outline) != 0)
        return false;
    size_t n = 0;
    for (size_t c = 0; c < path.contours.size(); ++c) {
        for (const auto& p : path.contours[c]) {
            // FreeType coordinates are in 64ths of a pixel with y upward: at a height of 1080, a
            // point at y = 540 becomes 34560.
            outline.points[n].x = static_cast<FT_Pos>(std::lround(p.x * 64.0));
            outline.points[n].y = static_cast<FT_Pos>(std::lround((h - p.y) * 64.0));
            outline.tags[n] = p.onCurve ? FT_CURVE_TAG_ON : FT_CURVE_TAG_CONIC;
            ++n;
        }
        // FreeType marks a contour by the index of its last point, not by its length.
        outline.contours[c] = static_cast<short>(n - 1);
    }
    // FT_Outline_New marks the outline as owning its arrays; FT_Outline_Done frees them only
    // while that mark stands.
    if (path.evenOdd)
        outline.flags |= FT_OUTLINE_EVEN_ODD_FILL;
    return true;
}

void Rasterizer::render(const FT_Outline& outline, Mask& into) const
{
    SpanTarget target{&into};
    FT_Raster_Params params{};
    // Direct mode sends spans to the callback instead of filling a bitmap. The clip box, in whole
    // pixels, keeps art beyond the canvas from producing spans.
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = collectSpans;
    params.user = &target;
    params.clip_box.xMin = 0;
    params.clip_box.yMin = 0;
    params.clip_box.xMax = w;
    params.clip_box.yMax = h;
    FT_Outline_Render(library, const_cast<FT_Outline*>(&outline), &params);
}

Mask Rasterizer::fill(const Path& path) const
{
    Mask mask(w, h);
    FT_Outline outline{};
    if (library == nullptr || !toOutline(path, outline))
        return mask;
    render(outline, mask);
    FT_Outline_Done(library, &outline);
    return mask;
}

Mask Rasterizer::stroke(const Path& path, double width, bool open) const
{
    Mask mask(w, h);
    FT_Outline source{};
    if (library == nullptr || !toOutline(path, source))
        return mask;
    FT_Stroker stroker = nullptr;
    if (FT_Stroker_New(library, &stroker) == 0) {
        // The stroker takes a radius in 64ths of a pixel, so a width of 9 becomes 288. Open paths
        // get round caps; closed ones have no ends to cap.
        FT_Stroker_Set(stroker, static_cast<FT_Fixed>(width * 0.5 * 64.0),
                       open ? FT_STROKER_LINECAP_ROUND : FT_STROKER_LINECAP_BUTT, FT_STROKER_LINEJOIN_ROUND,
                       0);
        if (FT_Stroker_ParseOutline(stroker, &source, open ? 1 : 0) == 0) {
            FT_UInt points = 0, contours = 0;
            FT_Stroker_GetCounts(stroker, &points, &contours);
            FT_Outline band{};
            if (points > 0 && FT_Outline_New(library, points, static_cast<FT_Int>(contours), &band) == 0) {
                // FT_Outline_New sets the counts to the full size, while FT_Stroker_Export appends
                // after the points already counted. Zeroing them makes the export start at the
                // front of the arrays.
                band.n_points = 0;
                band.n_contours = 0;
                FT_Stroker_Export(stroker, &band);
                render(band, mask);
                FT_Outline_Done(library, &band);
            }
        }
        FT_Stroker_Done(stroker);
    }
    FT_Outline_Done(library, &source);
    return mask;
}

bool Rasterizer::loadFont(const std::string& file)
{
    if (library == nullptr)
        return false;
    if (FT_New_Face(library, file.c_str(), 0, &face) != 0) {
        std::cerr << "morbeku-content: Unable to load font " << file << "." << std::endl;
        face = nullptr;
        return false;
    }
    return true;
}

// Lays the string out on one line, with the baseline at y = 0 and the letters above it at negative
// y. Each byte is looked up as one character code, so the text should be plain ASCII. Tracking is
// extra space in pixels after each glyph.
Path Rasterizer::text(const std::string& text, double pixelSize, double tracking) const
{
    Path path;
    if (face == nullptr)
        return path;
    // Glyphs are loaded unscaled, in font units, so no size has to be set on the face. At 210
    // pixels and 1000 units to the em the scale is 0.21, and an advance of 600 moves the pen 126
    // pixels plus the tracking.
    const double scale = pixelSize / face->units_per_EM;
    double pen = 0.0;
    FT_UInt previous = 0;
    for (unsigned char c : text) {
        const FT_UInt index = FT_Get_Char_Index(face, c);
        if (previous != 0 && FT_HAS_KERNING(face)) {
            FT_Vector kern{};
            if (FT_Get_Kerning(face, previous, index, FT_KERNING_UNSCALED, &kern) == 0)
                pen += kern.x * scale;
        }
        previous = index;
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0)
            continue;
        const FT_Outline& outline = face->glyph->outline;
        int first = 0;
        for (int c2 = 0; c2 < outline.n_contours; ++c2) {
            std::vector<PathPoint> contour;
            for (int i = first; i <= outline.contours[c2]; ++i) {
                contour.push_back({pen + outline.points[i].x * scale, -outline.points[i].y * scale,
                                   FT_CURVE_TAG(outline.tags[i]) == FT_CURVE_TAG_ON});
            }
            // contours[] holds last indices, so the next contour starts one past this one.
            first = outline.contours[c2] + 1;
            path.contours.push_back(std::move(contour));
        }
        pen += face->glyph->metrics.horiAdvance * scale + tracking;
    }
    return path;
}

Canvas::Canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height * 4, 0.f)
{}

void Canvas::paint(const Mask& mask, const std::function<Rgba(int x, int y)>& shader, float opacity)
{
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float m = mask.at(x, y);
            if (m <= 0.f)
                continue;
            const Rgba c = shader(x, y);
            const float a = clamp01(c.a * m * opacity);
            float* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = c.r * a + p[0] * (1.f - a);
            p[1] = c.g * a + p[1] * (1.f - a);
            p[2] = c.b * a + p[2] * (1.f - a);
            p[3] = a + p[3] * (1.f - a);
        }
    }
}

void Canvas::paint(const Mask& mask, const Rgba& colour, float opacity)
{
    paint(
        mask, [&colour](int, int) { return colour; }, opacity);
}

// Adds light where paint() would replace what is beneath, so the colours below brighten instead of
// being hidden. A strength above 1 widens the fully lit core: at 1.4, coverage from about 0.71 up
// is already full.
void Canvas::glow(const Mask& mask, const Rgba& colour, float strength)
{
    for (size_t i = 0; i < mask.value.size(); ++i) {
        const float a = clamp01(mask.value[i] * strength * colour.a);
        if (a <= 0.f)
            continue;
        float* p = &px[i * 4];
        p[0] += colour.r * a;
        p[1] += colour.g * a;
        p[2] += colour.b * a;
        p[3] = a + p[3] * (1.f - a);
        // Light adds up; keep the colour within what the coverage can carry.
        for (int k = 0; k < 3; ++k)
            p[k] = std::min(p[k], p[3]);
    }
}

sf::Image Canvas::toImage() const
{
    sf::Image image;
    image.create(static_cast<unsigned>(w), static_cast<unsigned>(h), sf::Color::Transparent);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            const float a = clamp01(p[3]);
            const auto alpha = static_cast<sf::Uint8>(std::lround(a * 255.f));
            // Pixels that round to alpha 0 stay transparent, which also keeps the division below
            // from meeting a zero.
            if (alpha == 0)
                continue;
            auto channel = [a](float v) {
                return static_cast<sf::Uint8>(std::lround(clamp01(v / a) * 255.f));
            };
            image.setPixel(static_cast<unsigned>(x), static_cast<unsigned>(y),
                           sf::Color(channel(p[0]), channel(p[1]), channel(p[2]), alpha));
        }
    }
    return image;
}
