/*
 * Works out what a screenshot shows from its pixels and finds the image behind a shipped sprite.
 * LogoModel::load() reduces the two logos to weighted samples and picks a probe square; fit() then
 * searches for the opacity pair that best explains a shot at those same pixels, so it needs a
 * load() first. The free functions keep no state: two scan a picture by its brightest channel, and
 * one follows a sprite key through the show's JSON lists.
 */
#include "picture.hpp"

#include "support/show.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace e2e {

bool LogoModel::load(const sf::Image& first, const sf::Image& second)
{
    // Cleared before the size check, so a load refused for its size leaves nothing for fit() to
    // use.
    samples.clear();
    const sf::Vector2u size = first.getSize();
    if (size != sf::Vector2u(1920, 1080) || second.getSize() != size)
        return false;

    // Every pixel that either logo covers, thinned to a fixed stride: enough to tell the two
    // opacities apart and quick to fit.
    std::vector<Sample> covered;
    for (unsigned y = 0; y < size.y; ++y) {
        for (unsigned x = 0; x < size.x; ++x) {
            const sf::Color a = first.getPixel(x, y);
            const sf::Color b = second.getPixel(x, y);
            if (a.a == 0 && b.a == 0)
                continue;
            Sample s;
            s.x = x;
            s.y = y;
            s.firstA = a.a / 255.f;
            s.secondA = b.a / 255.f;
            const sf::Uint8 ac[3] = {a.r, a.g, a.b};
            const sf::Uint8 bc[3] = {b.r, b.g, b.b};
            for (int c = 0; c < 3; ++c) {
                // Weighted by alpha once here, so fit() only scales by opacity: 200 at alpha 128
                // becomes about 0.39.
                s.first[c] = ac[c] / 255.f * s.firstA;
                s.second[c] = bc[c] / 255.f * s.secondA;
            }
            covered.push_back(s);
        }
    }
    // Integer division: 100000 covered pixels give a stride of 2 and 50000 samples. Below 40000 it
    // gives 0, which max() raises to 1, as the loop would not advance otherwise.
    const std::size_t stride = std::max<std::size_t>(1, covered.size() / 40000);
    for (std::size_t i = 0; i < covered.size(); i += stride)
        samples.push_back(covered[i]);

    // The probe: the 64-pixel square, on a 64-pixel grid, where the first logo is brightest
    // and the second leaves every pixel transparent.
    double best = 0;
    // Whole squares only: 16 of them reach row 1023, so the bottom 56 rows are not searched.
    for (unsigned by = 0; by + 64 <= size.y; by += 64) {
        for (unsigned bx = 0; bx + 64 <= size.x; bx += 64) {
            double sum = 0;
            int blockPeak = 0;
            bool clear = true;
            for (unsigned y = by; y < by + 64 && clear; ++y) {
                for (unsigned x = bx; x < bx + 64; ++x) {
                    const sf::Color a = first.getPixel(x, y);
                    if (second.getPixel(x, y).a != 0) {
                        clear = false;
                        break;
                    }
                    const int value = std::max({a.r, a.g, a.b}) * a.a / 255;
                    sum += value;
                    blockPeak = std::max(blockPeak, value);
                }
            }
            // Squares compete on their sum, so a single bright pixel does not decide. On a tie the
            // earlier square stays, and a fully dark one cannot win.
            if (clear && sum > best) {
                best = sum;
                probe = sf::IntRect(int(bx), int(by), 64, 64);
                peak = blockPeak;
            }
        }
    }
    return !samples.empty() && peak > 0;
}

LogoModel::Fit LogoModel::fit(const sf::Image& shot) const
{
    Fit result;
    // The untouched result holds -1 everywhere, which a real fit cannot give, as both opacities
    // stay within 0..1.
    if (shot.getSize() != sf::Vector2u(1920, 1080) || samples.empty())
        return result;

    std::vector<float> observed(samples.size() * 3);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const sf::Color p = shot.getPixel(samples[i].x, samples[i].y);
        observed[i * 3 + 0] = p.r / 255.f;
        observed[i * 3 + 1] = p.g / 255.f;
        observed[i * 3 + 2] = p.b / 255.f;
    }

    // Over black: after the first logo c1 = a1*first; after the second
    // c = a2*second + (1 - a2*secondA)*c1. For a given a2 this is linear in a1.
    auto solve = [&](double a2, double& a1) {
        double ru = 0;
        double uu = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const Sample& s = samples[i];
            const double keep = 1.0 - a2 * s.secondA;
            for (int c = 0; c < 3; ++c) {
                const double r = observed[i * 3 + c] - a2 * s.second[c];
                const double u = s.first[c] * keep;
                ru += r * u;
                uu += u * u;
            }
        }
        // uu is 0 when none of the first logo shows through at this a2. The error is a parabola in
        // a1, so the clamped value is still the best one within 0..1.
        a1 = uu > 0 ? std::clamp(ru / uu, 0.0, 1.0) : 0.0;
        double sse = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const Sample& s = samples[i];
            const double keep = 1.0 - a2 * s.secondA;
            for (int c = 0; c < 3; ++c) {
                const double e = observed[i * 3 + c] - a2 * s.second[c] - a1 * s.first[c] * keep;
                sse += e * e;
            }
        }
        return sse;
    };

    double bestA2 = 0;
    double bestA1 = 0;
    // Zero is the first candidate and later ones must be strictly better, so an all-black shot
    // yields 0 for both opacities.
    double bestError = solve(0.0, bestA1);
    for (int step = 1; step <= 100; ++step) {
        double a1 = 0;
        const double error = solve(step / 100.0, a1);
        if (error < bestError) {
            bestError = error;
            bestA2 = step / 100.0;
            bestA1 = a1;
        }
    }
    const double coarse = bestA2;
    // Refines in steps of 0.0005 up to one coarse step either way: around 0.37 it tries 0.36 to
    // 0.38. The centre stays in coarse because bestA2 can move meanwhile.
    for (int step = -20; step <= 20; ++step) {
        const double a2 = std::clamp(coarse + step / 2000.0, 0.0, 1.0);
        double a1 = 0;
        const double error = solve(a2, a1);
        if (error < bestError) {
            bestError = error;
            bestA2 = a2;
            bestA1 = a1;
        }
    }

    double absolute = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        const double keep = 1.0 - bestA2 * s.secondA;
        for (int c = 0; c < 3; ++c)
            absolute += std::abs(observed[i * 3 + c] - bestA2 * s.second[c] - bestA1 * s.first[c] * keep);
    }
    result.first = bestA1;
    result.second = bestA2;
    result.meanError = absolute / (samples.size() * 3) * 255.0;
    return result;
}

int brightest(const sf::Image& picture, const sf::IntRect& area)
{
    const sf::Vector2u size = picture.getSize();
    sf::IntRect box = area.width > 0 ? area : sf::IntRect(0, 0, int(size.x), int(size.y));
    int peak = 0;
    // Clipped because getPixel() does not check coordinates: left -10 with width 20 reads columns
    // 0 to 9.
    for (int y = std::max(0, box.top); y < std::min(int(size.y), box.top + box.height); ++y)
        for (int x = std::max(0, box.left); x < std::min(int(size.x), box.left + box.width); ++x) {
            const sf::Color p = picture.getPixel(unsigned(x), unsigned(y));
            peak = std::max({peak, int(p.r), int(p.g), int(p.b)});
        }
    return peak;
}

std::vector<TextBand> textBands(const sf::Image& picture, int threshold, int maxGap)
{
    std::vector<TextBand> bands;
    const sf::Vector2u size = picture.getSize();
    int lastRow = -1000000;
    for (unsigned y = 0; y < size.y; ++y) {
        int left = -1;
        int right = -1;
        int rowPeak = 0;
        for (unsigned x = 0; x < size.x; ++x) {
            const sf::Color p = picture.getPixel(x, y);
            const int value = std::max({p.r, p.g, p.b});
            if (value > threshold) {
                if (left < 0)
                    left = int(x);
                right = int(x);
            }
            rowPeak = std::max(rowPeak, value);
        }
        if (left < 0)
            continue;
        // With maxGap 2, rows 10 and 13 share a band (13 - 10 = 3), while rows 10 and 14 do not.
        if (bands.empty() || int(y) - lastRow > maxGap + 1) {
            TextBand band;
            band.top = int(y);
            band.left = left;
            band.right = right;
            bands.push_back(band);
        }
        TextBand& band = bands.back();
        band.bottom = int(y);
        band.left = std::min(band.left, left);
        band.right = std::max(band.right, right);
        band.peak = std::max(band.peak, rowPeak);
        lastRow = int(y);
    }
    return bands;
}

std::string shippedSpriteFile(const std::string& spriteKey, std::string& spriteProperties)
{
    const std::string& show = support::showFolder;
    nlohmann::json sprites;
    nlohmann::json textures;
    try {
        std::ifstream spriteList(show + "/assets/sprites.json");
        spriteList >> sprites;
        std::ifstream textureList(show + "/assets/textures.json");
        textureList >> textures;
        const nlohmann::json& sprite = sprites.at("sprites").at(spriteKey);
        spriteProperties = sprite.dump();
        const std::string texture = sprite.at("texture").get<std::string>();
        return show + "/" + textures.at("textures").at(texture).at("file").get<std::string>();
    } catch (const nlohmann::json::exception&) {
        // A list that is missing or does not parse, an unknown key and a value of the wrong type
        // all throw a json exception and end here.
        return "";
    }
}

} // namespace e2e
