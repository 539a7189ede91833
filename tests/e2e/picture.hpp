#pragma once

// Looking at screenshots of the show: how strongly each logo shows, whether a picture is
// black, and where the rows of white text are.

#include <SFML/Graphics/Image.hpp>

#include <string>
#include <vector>

namespace e2e {

// The two logo pictures composited over black as the intro draws them: the first logo at
// opacity a1, then the second at a2 over it, with each picture's own alpha.
class LogoModel {
public:
    // Both pictures must be the window's size; false otherwise.
    bool load(const sf::Image& first, const sf::Image& second);

    struct Fit {
        double first = -1;     // opacity of the first logo that fits the shot best
        double second = -1;    // of the second
        double meanError = -1; // mean absolute difference per channel, 0..255, at that fit
    };
    // Least squares over the pixels the logos cover (and some that they leave black).
    Fit fit(const sf::Image& shot) const;

    // A square where the first logo is bright and the second transparent, to watch for the
    // first logo's fade-in; its brightest channel value at full opacity.
    sf::IntRect firstLogoProbe() const { return probe; }
    int probePeak() const { return peak; }

private:
    struct Sample {
        unsigned x, y;
        float first[3]; // colour times picture alpha, 0..1
        float firstA;
        float second[3];
        float secondA;
    };
    std::vector<Sample> samples;
    sf::IntRect probe;
    int peak = 0;
};

// The brightest channel value in the area (the whole picture when the area is empty).
int brightest(const sf::Image& picture, const sf::IntRect& area = sf::IntRect());

// A run of picture rows that hold bright pixels, as a line of text makes.
struct TextBand {
    int top = 0;
    int bottom = 0; // last row
    int left = 0;
    int right = 0; // last column
    int peak = 0;  // brightest channel value in it
    double centreX() const { return (left + right) * 0.5; }
};
// Rows with a channel above the threshold, grouped; a gap of more than maxGap rows splits.
std::vector<TextBand> textBands(const sf::Image& picture, int threshold, int maxGap);

// The file that the shipped show's texture list gives for the texture of a sprite, and the
// sprite's own properties, or empty.
std::string shippedSpriteFile(const std::string& spriteKey, std::string& spriteProperties);

} // namespace e2e
