/*
 * Paints two wide logos and a desktop icon from code. Shapes start as Path contours in pixel
 * coordinates, the Rasterizer turns them into coverage masks, the masks are blurred or combined,
 * and the Canvas lays colour through them before toImage() returns the picture. The Canvas carries
 * the picture from step to step, so the order of the calls is the stacking order: moving a block
 * puts it in front of or behind its neighbours. placeText() and letter() serve all three drawings.
 * The logos use fixed pixel offsets from the centre, while the icon scales its layout by u.
 */
#include "content/logos.hpp"

#include <algorithm>
#include <cmath>

namespace {

const double pi = 3.14159265358979323846;

// Colour components come in as 0 to 255, but alpha is already 0 to 1, so rgb(16, 30, 70, 0.92f) is
// a nearly opaque dark blue.
Rgba rgb(int r, int g, int b, float a = 1.f)
{
    return {static_cast<float>(r) / 255.f, static_cast<float>(g) / 255.f, static_cast<float>(b) / 255.f, a};
}

// The title's lettering, top to bottom: sunrise gold above a hard horizon, magenta below. The
// icon's initial uses it too.
Ramp titleRamp()
{
    // The stops at 0.50 and 0.505 make the hard horizon: on lettering 200 pixels high the change
    // from orange to dark purple takes a single pixel.
    return Ramp{{{0.f, rgb(255, 255, 235)},
                 {0.40f, rgb(255, 205, 90)},
                 {0.50f, rgb(255, 110, 40)},
                 {0.505f, rgb(110, 16, 90)},
                 {0.60f, rgb(220, 40, 150)},
                 {1.f, rgb(255, 180, 235)}}};
}

// Lettering centred on (cx, cy), leaning right by shear (x shift per pixel of height).
Path placeText(const Rasterizer& raster, const std::string& text, double size, double tracking, double cx,
               double cy, double shear)
{
    // text() puts the baseline at y = 0 and starts the pen at x = 0, so the path has to be moved
    // into place here.
    Path path = raster.text(text, size, tracking);
    double left, top, right, bottom;
    // Centring goes by the outline's own box rather than the pen's advance, so the tracking added
    // after the last letter does not push the text to the left.
    path.bounds(left, top, right, bottom);
    const double dx = cx - (left + right) * 0.5;
    const double dy = cy - (top + bottom) * 0.5;
    // The shear comes after the move because it is measured from cy: a point 100 pixels above the
    // centre with shear 0.2 goes 20 pixels right, one 100 below goes 20 left, and the centre line
    // stays put. Shearing before the move would slide the whole word sideways.
    path.transform([=](double& x, double& y) {
        x += dx;
        y += dy;
        x += (cy - y) * shear;
    });
    return path;
}

// Everything letter() needs besides the outline. Lengths are in final pixels, so drawIcon() scales
// them itself. The border, rim and glow numbers have no defaults and must be set before the style
// is used; only the three lit values may be left alone.
struct LetterStyle {
    Ramp fill;     // top to bottom of the lettering
    double border; // dark edge just outside the letters, pixels
    Rgba borderColour;
    double rim; // bright line outside the dark edge, pixels
    Rgba rimColour;
    int glowRadius;
    Rgba glowColour;
    float glowStrength;
    // The light along the letters' upper edges: the band the body leaves when moved down by
    // litShift pixels, softened; none where litStrength is 0.
    int litShift = 4;
    int litBlur = 2;
    float litStrength = 0.9f;
};

// Glow, bright rim, dark border, gradient fill and a lit upper edge, back to front.
void letter(Canvas& canvas, const Rasterizer& raster, const Path& path, const LetterStyle& style)
{
    double left, top, right, bottom;
    path.bounds(left, top, right, bottom);
    const Mask body = raster.fill(path);
    // A stroke is centred on the outline, so half of it falls inside the letter. Doubling the
    // width gives the wanted border outside: a border of 7 is stroked 14 wide. Uniting with the
    // body then fills the inside.
    Mask dark = raster.stroke(path, style.border * 2.0, false);
    dark.unite(body);
    // The rim mask covers the border as well, since the dark mask is painted over it: with border
    // 7 and rim 3.5 it reaches 10.5 pixels out, and the outer 3.5 stay visible.
    Mask rim = raster.stroke(path, (style.border + style.rim) * 2.0, false);
    rim.unite(dark);

    // blur() works in place, so the halo is a copy and the rim stays sharp for painting.
    Mask halo = rim;
    halo.blur(style.glowRadius);
    canvas.glow(halo, style.glowColour, style.glowStrength);
    canvas.paint(rim, style.rimColour);
    canvas.paint(dark, style.borderColour);
    // An empty path has its bottom above its top, and a flat one has no height; the floor of 1
    // keeps the division below valid.
    const double height = std::max(1.0, bottom - top);
    canvas.paint(body, [&](int, int y) { return style.fill.at(static_cast<float>((y - top) / height)); });

    if (style.litStrength <= 0.f)
        return;
    // Taking away the body moved down leaves a band under each upper edge: with a shift of 4, a
    // stem starting at row 100 keeps rows 100 to 103. Blurring spreads that band past the outline,
    // so it is cut back to the body afterwards, or the light would spill onto the border.
    Mask lit = body;
    lit.subtract(body.shifted(0, style.litShift));
    lit.blur(style.litBlur);
    lit.intersect(body);
    canvas.glow(lit, rgb(255, 255, 255), style.litStrength);
}

// Blurs a copy, so that callers can lay the soft glow first and then paint the same mask sharp on
// top.
Mask glowOf(const Mask& mask, int radius)
{
    Mask out = mask;
    out.blur(radius);
    return out;
}

// A four-pointed sparkle.
Path sparkle(double cx, double cy, double radius)
{
    // The waist points sit at 0.16 of the radius on both axes, well inside the straight line
    // between two tips, which passes through 0.5. That pulls the sides inward and makes the points
    // thin.
    const double waist = radius * 0.16;
    return Path::polygon({{cx, cy - radius},
                          {cx + waist, cy - waist},
                          {cx + radius, cy},
                          {cx + waist, cy + waist},
                          {cx, cy + radius},
                          {cx - waist, cy + waist},
                          {cx - radius, cy},
                          {cx - waist, cy - waist}});
}

} // namespace

// Only the centre depends on the rasterizer's size. The offsets are plain pixels, so a smaller
// canvas would crop the art, not shrink it; the outermost chevron tips lie 838 pixels from the
// centre.
sf::Image drawLabelLogo(const Rasterizer& raster)
{
    const int w = raster.width(), h = raster.height();
    const double cx = w * 0.5, cy = h * 0.5;
    Canvas canvas(w, h);

    const Rgba cyan = rgb(90, 230, 255);
    const Rgba deepCyan = rgb(30, 170, 255);

    // The emblem: a hexagon standing on its point, a plate inside it, a hexagram behind the banner.
    const double hexRadius = 400.0;
    // y grows downward, so an angle of -pi / 2 puts the first corner straight up, at cy - 400.
    const Path hex = Path::regular(cx, cy, hexRadius, 6, -pi / 2.0);
    const Path innerHex = Path::regular(cx, cy, hexRadius - 30.0, 6, -pi / 2.0);
    const Ramp plate{{{0.f, rgb(16, 30, 70, 0.92f)}, {1.f, rgb(36, 12, 70, 0.92f)}}};
    canvas.paint(raster.fill(hex), [&](int, int y) {
        // Maps the hexagon's top corner to 0 and its bottom corner to 1; with cy = 540 those are
        // rows 140 and 940.
        return plate.at(static_cast<float>((y - (cy - hexRadius)) / (2.0 * hexRadius)));
    });
    // Two triangles half a turn apart make the hexagram. They share one path, so where their lines
    // cross the translucent colour is laid once instead of twice.
    Path star = Path::regular(cx, cy, hexRadius - 45.0, 3, -pi / 2.0);
    star.append(Path::regular(cx, cy, hexRadius - 45.0, 3, pi / 2.0));
    canvas.paint(raster.stroke(star, 2.0, false), rgb(120, 200, 255), 0.35f);
    // Three thin circles, of radius 180, 240 and 300.
    for (int i = 1; i <= 3; ++i)
        canvas.paint(raster.stroke(Path::circle(cx, cy, 60.0 * i + 120.0), 1.5, false), rgb(120, 200, 255),
                     0.18f);

    const Mask ring = raster.stroke(hex, 9.0, false);
    canvas.glow(glowOf(ring, 22), deepCyan, 1.4f);
    canvas.paint(ring, cyan);
    canvas.paint(raster.stroke(innerHex, 2.5, false), cyan, 0.7f);
    for (int i = 0; i < 6; ++i) {
        // The same start angle and 60-degree step as the hexagon, so the dots land on its corners.
        // A change to the hexagon's rotation has to be made here too.
        const double a = -pi / 2.0 + i * pi / 3.0;
        const Path node = Path::circle(cx + hexRadius * std::cos(a), cy + hexRadius * std::sin(a), 11.0);
        canvas.paint(raster.fill(node), rgb(230, 250, 255));
    }

    // The banner across the emblem, pointed at both ends, opaque so the lettering reads.
    const double bandTop = cy - 100.0, bandBottom = cy + 100.0;
    const Path band = Path::polygon({{cx - 620.0, bandTop},
                                     {cx + 620.0, bandTop},
                                     {cx + 700.0, cy},
                                     {cx + 620.0, bandBottom},
                                     {cx - 620.0, bandBottom},
                                     {cx - 700.0, cy}});
    const Mask bandMask = raster.fill(band);
    canvas.glow(glowOf(bandMask, 30), deepCyan, 0.6f);
    const Ramp bandRamp{{{0.f, rgb(26, 60, 140)}, {0.5f, rgb(10, 20, 64)}, {1.f, rgb(20, 36, 100)}}};
    canvas.paint(bandMask, [&](int, int y) {
        return bandRamp.at(static_cast<float>((y - bandTop) / (bandBottom - bandTop)));
    });
    const Mask bandEdge = raster.stroke(band, 5.0, false);
    canvas.glow(glowOf(bandEdge, 10), deepCyan, 1.0f);
    canvas.paint(bandEdge, rgb(200, 245, 255));
    // Fine scan lines across the banner.
    Path lines;
    // Fifteen lines, their tops 14 to 182 pixels below the banner's upper edge, which leaves a
    // clear margin at both edges.
    for (double y = bandTop + 14.0; y < bandBottom - 8.0; y += 12.0)
        lines.append(Path::rect(cx - 640.0, y, cx + 640.0, y + 2.0));
    Mask lineMask = raster.fill(lines);
    // The lines reach 640 pixels to each side, but 14 pixels below its top the banner reaches only
    // about 631, so the overhang is cut off here.
    lineMask.intersect(bandMask);
    canvas.paint(lineMask, rgb(90, 160, 255), 0.18f);

    // Chevrons beyond the banner's points, fading outward.
    for (int side = -1; side <= 1; side += 2) {
        for (int i = 0; i < 3; ++i) {
            // side is -1 on the left and 1 on the right, so one formula mirrors the row. The tips
            // stand 750, 794 and 838 pixels from the centre, with opacities 1, 0.72 and 0.44.
            const double tip = cx + side * (750.0 + 44.0 * i);
            Path chevron;
            chevron.moveTo(tip - side * 36.0, cy - 46.0);
            chevron.lineTo(tip, cy);
            chevron.lineTo(tip - side * 36.0, cy + 46.0);
            // Stroked as an open line; a closed one would join the two tails and turn the chevron
            // into a triangle.
            const Mask m = raster.stroke(chevron, 10.0, true);
            canvas.glow(glowOf(m, 12), deepCyan, 0.8f * (1.f - 0.25f * i));
            canvas.paint(m, cyan, 1.f - 0.28f * i);
        }
    }

    LetterStyle style;
    style.fill = Ramp{{{0.f, rgb(255, 255, 255)},
                       {0.46f, rgb(140, 220, 255)},
                       {0.5f, rgb(12, 44, 120)},
                       {0.54f, rgb(30, 120, 240)},
                       {1.f, rgb(180, 240, 255)}}};
    style.border = 6.0;
    style.borderColour = rgb(4, 10, 36);
    style.rim = 3.5;
    style.rimColour = rgb(170, 240, 255);
    style.glowRadius = 22;
    style.glowColour = rgb(40, 190, 255);
    style.glowStrength = 0.9f;
    letter(canvas, raster, placeText(raster, "TULVO", 210.0, 46.0, cx, cy, 0.0), style);

    // The tag line under the banner and three diamonds above it.
    const Path tag = placeText(raster, "PRESENTS", 44.0, 22.0, cx, cy + 200.0, 0.0);
    const Mask tagMask = raster.fill(tag);
    canvas.glow(glowOf(tagMask, 10), deepCyan, 1.0f);
    canvas.paint(tagMask, rgb(200, 240, 255));
    for (int i = -1; i <= 1; ++i) {
        const double x = cx + i * 54.0, y = cy - 190.0;
        const double r = i == 0 ? 18.0 : 12.0;
        const Mask d = raster.fill(Path::polygon({{x, y - r}, {x + r, y}, {x, y + r}, {x - r, y}}));
        canvas.glow(glowOf(d, 8), deepCyan, 1.0f);
        canvas.paint(d, rgb(220, 250, 255));
    }
    return canvas.toImage();
}

// Stacked from the sun at the back through the floor grid and sparkles to the title, with the
// credit line added last. As in the label logo, offsets are fixed pixels from the centre.
sf::Image drawTitleLogo(const Rasterizer& raster)
{
    const int w = raster.width(), h = raster.height();
    const double cx = w * 0.5, cy = h * 0.5;
    Canvas canvas(w, h);

    const Rgba magenta = rgb(255, 60, 190);

    // A striped sunset sun behind the title.
    const double sunY = cy - 120.0, sunR = 270.0;
    Mask sun = raster.fill(Path::circle(cx, sunY, sunR));
    Path slits;
    for (int i = 0; i < 7; ++i) {
        // Slits begin every 36 pixels and grow from 3 to 18.6 pixels high, so the sun's stripes
        // get thinner toward the bottom. The last slit ends 264.6 pixels below the centre, just
        // inside the radius of 270.
        const double y = sunY + 30.0 + i * 36.0;
        slits.append(Path::rect(cx - sunR - 2.0, y, cx + sunR + 2.0, y + 3.0 + i * 2.6));
    }
    sun.subtract(raster.fill(slits));
    // The glow is taken from the sun after the slits are cut, and it lies under the sharp stripes,
    // so some of its light shows through the gaps.
    canvas.glow(glowOf(sun, 60), rgb(255, 70, 140), 0.9f);
    const Ramp sunRamp{{{0.f, rgb(255, 245, 150)}, {0.45f, rgb(255, 150, 60)}, {1.f, rgb(240, 30, 150)}}};
    canvas.paint(
        sun, [&](int, int y) { return sunRamp.at(static_cast<float>((y - (sunY - sunR)) / (2.0 * sunR))); });

    // A floor grid running to the horizon, fading out to the sides.
    const double gridTop = cy + 110.0, gridBottom = cy + 330.0, vanishY = cy - 20.0;
    Path grid;
    for (int k = -9; k <= 9; ++k) {
        const double bottomX = cx + k * 150.0;
        // By similar triangles, the part of a line's sideways offset left at the horizon: 130 /
        // 350, about 0.37. The outermost line starts 1350 pixels from the centre at the bottom and
        // reaches about 501 at the top. The lines would meet at vanishY, 130 pixels above the
        // horizon.
        const double t = (gridTop - vanishY) / (gridBottom - vanishY);
        const double topX = cx + (bottomX - cx) * t;
        grid.moveTo(topX, gridTop);
        grid.lineTo(bottomX, gridBottom);
    }
    for (int i = 0; i <= 7; ++i) {
        const double f = i / 7.0;
        // Squaring f packs the rows near the horizon and spreads them toward the viewer: offsets
        // of 0, 4.5, 18, 40 and so on up to 220 pixels.
        const double y = gridTop + (gridBottom - gridTop) * f * f;
        grid.moveTo(cx - 800.0, y);
        grid.lineTo(cx + 800.0, y);
    }
    Mask gridMask = raster.stroke(grid, 3.0, true);
    // Round caps and sloping ends stick out past the floor; this trims them to a pixel above and
    // below it.
    gridMask.intersect(raster.fill(Path::rect(0.0, gridTop - 1.0, w, gridBottom + 1.0)));
    // Opacity falls to 0 at 760 pixels from the centre and rises from 0.45 at the horizon to 1 at
    // the near edge. Halfway out on the horizon, dx is 0.5 and the result is 0.75 * 0.45, about
    // 0.34. The max() stops it going negative farther out.
    auto gridFade = [&](int x, int y) {
        const double dx = (x - cx) / 760.0;
        const double depth = (y - gridTop) / (gridBottom - gridTop);
        const float a = static_cast<float>(std::max(0.0, 1.0 - dx * dx) * (0.45 + 0.55 * depth));
        Rgba c = magenta;
        c.a = a;
        return c;
    };
    Mask gridHalo = glowOf(gridMask, 10);
    // The halo goes through paint() because glow() takes a single colour and could not follow the
    // fade.
    canvas.paint(gridHalo, gridFade, 0.9f);
    canvas.paint(gridMask, gridFade);
    // The line runs to 820 pixels, past the point where the fade reaches 0, so its ends do not
    // show.
    const Mask horizon = raster.fill(Path::rect(cx - 820.0, gridTop - 1.5, cx + 820.0, gridTop + 1.5));
    canvas.paint(horizon, gridFade);

    // Sparkles around the title.
    const double sparkles[][3] = {{cx - 560.0, cy - 300.0, 34.0}, {cx + 600.0, cy - 250.0, 44.0},
                                  {cx + 790.0, cy - 110.0, 24.0}, {cx - 800.0, cy - 80.0, 28.0},
                                  {cx - 420.0, cy - 380.0, 18.0}, {cx + 430.0, cy - 400.0, 22.0}};
    for (const auto& s : sparkles) {
        const Mask m = raster.fill(sparkle(s[0], s[1], s[2]));
        canvas.glow(glowOf(m, 12), rgb(255, 120, 220), 1.2f);
        canvas.paint(m, rgb(255, 240, 255));
    }

    LetterStyle style;
    style.fill = titleRamp();
    style.border = 7.0;
    style.borderColour = rgb(30, 0, 40);
    style.rim = 3.5;
    style.rimColour = rgb(255, 225, 250);
    style.glowRadius = 28;
    style.glowColour = rgb(255, 50, 170);
    style.glowStrength = 1.3f;
    letter(canvas, raster, placeText(raster, "MORBEKU", 236.0, 12.0, cx, cy + 40.0, 0.2), style);

    // The credit line under the grid, between two rules ending in diamonds.
    const Path credit = placeText(raster, "A ZEMBRAK PRODUCTION", 36.0, 12.0, cx, gridBottom + 62.0, 0.0);
    double left, top, right, bottom;
    // Measured after placing, so the rules below follow the text's real ends if its wording or
    // size changes.
    credit.bounds(left, top, right, bottom);
    const Mask creditMask = raster.fill(credit);
    canvas.glow(glowOf(creditMask, 10), rgb(80, 200, 255), 1.0f);
    canvas.paint(creditMask, rgb(210, 245, 255));
    const double ruleY = (top + bottom) * 0.5;
    for (int side = -1; side <= 1; side += 2) {
        // Both offsets point away from the text: the rule starts 30 pixels beyond it and runs 220
        // farther, to the middle of its diamond.
        const double inner = side < 0 ? left - 30.0 : right + 30.0;
        const double outer = inner + side * 220.0;
        Path rule;
        rule.moveTo(inner, ruleY);
        rule.lineTo(outer, ruleY);
        const Mask r = raster.stroke(rule, 3.0, true);
        const Mask d = raster.fill(Path::polygon({{outer + side * 14.0, ruleY},
                                                  {outer, ruleY - 9.0},
                                                  {outer - side * 14.0, ruleY},
                                                  {outer, ruleY + 9.0}}));
        Mask both = r;
        // Rule and diamond overlap; as one mask they get one even glow instead of a brighter spot
        // at the join.
        both.unite(d);
        canvas.glow(glowOf(both, 8), rgb(80, 200, 255), 1.0f);
        canvas.paint(both, rgb(210, 245, 255));
    }
    return canvas.toImage();
}

sf::Image drawIcon(const Rasterizer& raster)
{
    const int w = raster.width(), h = raster.height();
    // Everything is laid out on a 256-pixel square and scaled to the canvas.
    const double u = std::min(w, h) / 256.0;
    const double cx = w * 0.5, cy = h * 0.5;
    Canvas canvas(w, h);
    // Drawn at its own size, each size keeps what still reads there: lines and edges are at
    // least a pixel wide, the initial's lit upper edge goes below 64 pixels, and below 24 the
    // sun loses its slits and the floor and the sparkle go, leaving the plate, the sun and a
    // larger initial.
    const bool tiny = std::min(w, h) < 24;

    // The plate: a rounded square with a night-sky ramp.
    const double inset = 8.0 * u, corner = 44.0 * u;
    const double left = inset, top = inset, right = w - inset, bottom = h - inset;
    Path plate;
    // Each corner is a quadratic curve with its control point on the square's own corner. The last
    // curve ends where the path began, which closes the outline.
    plate.moveTo(left + corner, top);
    plate.lineTo(right - corner, top);
    plate.quadTo(right, top, right, top + corner);
    plate.lineTo(right, bottom - corner);
    plate.quadTo(right, bottom, right - corner, bottom);
    plate.lineTo(left + corner, bottom);
    plate.quadTo(left, bottom, left, bottom - corner);
    plate.lineTo(left, top + corner);
    plate.quadTo(left, top, left + corner, top);
    const Mask plateMask = raster.fill(plate);
    const Ramp sky{{{0.f, rgb(20, 6, 48)}, {0.6f, rgb(60, 10, 80)}, {1.f, rgb(28, 4, 44)}}};
    canvas.paint(plateMask,
                 [&](int, int y) { return sky.at(static_cast<float>((y - top) / (bottom - top))); });

    // The title logo's sun, its slits and its glow.
    const double sunY = cy - 22.0 * u, sunR = 82.0 * u;
    Mask sun = raster.fill(Path::circle(cx, sunY, sunR));
    Path slits;
    for (int i = 0; i < 5 && !tiny; ++i) {
        const double y = sunY + 12.0 * u + i * 14.0 * u;
        // Slits are at least a pixel high so that they stay visible: at 32 pixels the scaled
        // heights would be 0.25 to 0.85.
        slits.append(Path::rect(cx - sunR - 2.0, y, cx + sunR + 2.0, y + std::max(1.0, (2.0 + i * 1.2) * u)));
    }
    if (!tiny)
        sun.subtract(raster.fill(slits));
    // The cast rounds down, and the floor keeps the radius from reaching 0 on small canvases; at
    // 16 pixels 18 * u is 1.125, giving 1.
    Mask sunHalo = glowOf(sun, std::max(1, static_cast<int>(18.0 * u)));
    // Keeps the glow on the plate, so the area around the icon stays transparent.
    sunHalo.intersect(plateMask);
    canvas.glow(sunHalo, rgb(255, 70, 140), 0.9f);
    const Ramp sunRamp{{{0.f, rgb(255, 245, 150)}, {0.45f, rgb(255, 150, 60)}, {1.f, rgb(240, 30, 150)}}};
    canvas.paint(
        sun, [&](int, int y) { return sunRamp.at(static_cast<float>((y - (sunY - sunR)) / (2.0 * sunR))); });

    // The floor grid from the horizon to the plate's lower edge.
    const double gridTop = cy + 44.0 * u, gridBottom = bottom, vanishY = cy - 10.0 * u;
    Path grid;
    for (int k = -4; k <= 4; ++k) {
        const double bottomX = cx + k * 52.0 * u;
        // The same perspective as the title logo's floor; here t is 54 / 130, about 0.42, at any
        // scale on a square canvas.
        const double t = (gridTop - vanishY) / (gridBottom - vanishY);
        grid.moveTo(cx + (bottomX - cx) * t, gridTop);
        grid.lineTo(bottomX, gridBottom);
    }
    for (int i = 0; i <= 4; ++i) {
        const double f = i / 4.0;
        const double y = gridTop + (gridBottom - gridTop) * f * f;
        grid.moveTo(left, y);
        grid.lineTo(right, y);
    }
    if (!tiny) {
        Mask gridMask = raster.stroke(grid, std::max(1.0, 2.0 * u), true);
        // The plate cuts the grid to its rounded lower corners, and the next cut removes what the
        // stroke adds above the horizon.
        gridMask.intersect(plateMask);
        gridMask.intersect(raster.fill(Path::rect(0.0, gridTop - 1.0, w, h)));
        // A line widened to a pixel is dimmed instead, down to half.
        const float thinness = static_cast<float>(std::min(1.0, std::max(0.5, 2.0 * u)));
        canvas.paint(gridMask, rgb(255, 60, 190), 0.9f * thinness);
    }

    // The title's initial, in the title's lettering, over the sun.
    LetterStyle style;
    style.fill = titleRamp();
    style.border = std::max(1.0, 3.5 * u);
    style.borderColour = rgb(30, 0, 40);
    // Without a rim, letter() strokes the rim and dark masks at the same width, so the dark edge
    // covers it.
    style.rim = tiny ? 0.0 : 1.8 * u;
    style.rimColour = rgb(255, 225, 250);
    style.glowRadius = std::max(1, static_cast<int>(9.0 * u));
    style.glowColour = rgb(255, 50, 170);
    style.glowStrength = tiny ? 0.5f : 1.1f;
    style.litShift = std::max(1, static_cast<int>(std::lround(4.0 * u)));
    style.litBlur = std::max(1, static_cast<int>(std::lround(2.0 * u)));
    // The limit of 0.2 corresponds to about 51 pixels: a 48-pixel icon goes without the lit edge,
    // a 64-pixel one keeps it.
    style.litStrength = u < 0.2 ? 0.f : 0.9f;
    // At 16 pixels the larger factor gives lettering of about 11.9 pixels instead of 9.4.
    const double letterSize = (tiny ? 190.0 : 150.0) * u;
    letter(canvas, raster, placeText(raster, "M", letterSize, 0.0, cx, cy + 8.0 * u, 0.2), style);
    if (tiny)
        return canvas.toImage();

    const Mask star = raster.fill(sparkle(cx + 78.0 * u, cy - 84.0 * u, 16.0 * u));
    canvas.glow(glowOf(star, std::max(1, static_cast<int>(5.0 * u))), rgb(255, 120, 220), 1.2f);
    canvas.paint(star, rgb(255, 240, 255));
    return canvas.toImage();
}
