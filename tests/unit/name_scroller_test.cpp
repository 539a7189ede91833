#include "scenes/name_scroller.hpp"
#include "scenes/names.hpp"
#include "state/show_state.hpp"

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/View.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The font the show ships, taken from where its build copies it from.
const char* const fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

const sf::Color untouched(0, 0, 255);

std::size_t activeCount()
{
    std::size_t count = 0;
    for (const ScrollerEntry& entry : scrollerList)
        count += entry.active ? 1 : 0;
    return count;
}

// The bounding box of the pixels that differ from the cleared colour.
sf::IntRect inkBox(const sf::Image& image, sf::Color background)
{
    const sf::Vector2u size = image.getSize();
    int left = int(size.x), top = int(size.y), right = -1, bottom = -1;
    for (unsigned y = 0; y < size.y; ++y)
        for (unsigned x = 0; x < size.x; ++x)
            if (image.getPixel(x, y) != background) {
                left = std::min(left, int(x));
                right = std::max(right, int(x));
                top = std::min(top, int(y));
                bottom = std::max(bottom, int(y));
            }
    return {left, top, right - left + 1, bottom - top + 1};
}

// The scene with a display text as start-up makes it and a "black" as the show's: a tiny
// repeated texture stretched over 1920 x 1080.
class NameScroller : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        font = std::make_unique<sf::Font>();
        ASSERT_TRUE(font->loadFromFile(fontPath));
        displayText.setFont(*font);
        displayText.setFillColor(sf::Color::White);
        displayText.setCharacterSize(64);
    }
    static void TearDownTestSuite()
    {
        displayText = sf::Text();
        font.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(target.create(8, 8));
        addBlack();
        resetNameScrollerScene();
        fader = ScreenFader();
        running = true;
    }
    void TearDown() override
    {
        spriteTable.erase("black");
        textureTable.erase("scroller test black");
        resetNameScrollerScene();
        fader = ScreenFader();
        running = true;
    }

    void addBlack()
    {
        sf::Image image;
        image.create(2, 2, sf::Color::Black);
        auto texture = std::make_unique<sf::Texture>();
        ASSERT_TRUE(texture->loadFromImage(image));
        texture->setRepeated(true);
        auto sprite = std::make_unique<sf::Sprite>(*texture);
        sprite->setTextureRect({0, 0, 1920, 1080});
        textureTable["scroller test black"] = std::move(texture);
        spriteTable["black"] = std::move(sprite);
    }

    static std::unique_ptr<sf::Font> font;
    sf::RenderTexture target;
};

std::unique_ptr<sf::Font> NameScroller::font;

TEST_F(NameScroller, FirstFrameFillsTheListAndStartsTheFadeFromBlack)
{
    for (const bool withBlack : {true, false}) {
        SCOPED_TRACE(withBlack ? "with black" : "without black");
        resetNameScrollerScene();
        if (!withBlack)
            spriteTable.erase("black");
        target.clear(untouched);
        EXPECT_EQ(nameScrollerFrame(target, 1.0f / 60.0f), sceneNameScroller);
        target.display();

        ASSERT_EQ(scrollerList.size(), scrollerNames.size());
        for (std::size_t i = 0; i < scrollerList.size(); ++i) {
            EXPECT_EQ(scrollerList[i].text, scrollerNames[i]);
            EXPECT_FALSE(scrollerList[i].active);
            EXPECT_EQ(scrollerList[i].y, 1080.0f);
        }
        EXPECT_EQ(fader.alpha, 1.0f);
        EXPECT_EQ(fader.direction, fadeOutOfBlack);
        EXPECT_EQ(fader.speed, 0.5f);
        EXPECT_TRUE(running);
        // The background is the only thing drawn; without it the target keeps its clear.
        const sf::Image image = target.getTexture().copyToImage();
        EXPECT_EQ(image.getPixel(3, 3), withBlack ? sf::Color::Black : untouched);
        addBlack();
    }
}

TEST_F(NameScroller, ReleaseCursorActivatesInOrderThenReportsTheEnd)
{
    nameScrollerFrame(target, 0.0f);
    ASSERT_EQ(scrollerList.size(), 121u);
    for (std::size_t i = 0; i < 121; ++i) {
        ASSERT_FALSE(releaseNextScrollerEntry()) << "release " << i + 1;
        ASSERT_TRUE(scrollerList[i].active);
        ASSERT_EQ(activeCount(), i + 1);
        if (i == 1) {
            // Only released entries move.
            moveScrollerEntries(0.5f);
            EXPECT_EQ(scrollerList[0].y, 980.0f);
            EXPECT_EQ(scrollerList[1].y, 980.0f);
            EXPECT_EQ(scrollerList[2].y, 1080.0f);
        }
    }
    EXPECT_TRUE(releaseNextScrollerEntry()); // the 122nd
    EXPECT_TRUE(releaseNextScrollerEntry());
    EXPECT_EQ(activeCount(), 121u);
}

struct TimerStep {
    float frameTime;
    int repeat;
    std::size_t activeAfter;
    bool runningAfter;
};

struct TimerCase {
    const char* name;
    std::vector<TimerStep> steps;
};

// Frame times whose float sums land exactly on 1.5 and 5.0.
const TimerCase timerCases[] = {
    {"release timer",
     {
         {0.0f, 1, 0, true}, // first frame: nothing released
         {2.0f, 1, 1, true}, // one release, not two; the timer goes back to 0
         {1.5f, 1, 1, true}, // exactly 1.5: nothing
         {0.25f, 1, 2, true},
         {1.0f, 1, 2, true},
         {0.5f, 1, 2, true}, // exactly 1.5 again
         {0.0f, 1, 2, true}, // a 0 frame changes no timer
         {0.25f, 1, 3, true},
     }},
    {"end timer",
     {
         {0.0f, 1, 0, true},
         {2.0f, 121, 121, true}, // every name released
         {2.0f, 1, 121, true},   // the 122nd call finds none; the end timer starts with 2.0
         {3.0f, 1, 121, true},   // exactly 5.0: the show goes on
         {0.25f, 1, 121, false}, // above 5.0: the show ends
     }},
};

TEST_F(NameScroller, TimersFireStrictlyAboveTheirThresholdsAndDropTheOvershoot)
{
    for (const TimerCase& c : timerCases) {
        SCOPED_TRACE(c.name);
        resetNameScrollerScene();
        running = true;
        int row = 0;
        for (const TimerStep& step : c.steps) {
            SCOPED_TRACE(testing::Message() << "row " << ++row);
            for (int i = 0; i < step.repeat; ++i)
                EXPECT_EQ(nameScrollerFrame(target, step.frameTime), sceneNameScroller);
            EXPECT_EQ(activeCount(), step.activeAfter);
            EXPECT_EQ(running, step.runningAfter);
        }
    }
}

// A released entry is moved before it is drawn, and its x comes from the fixed 1920 width.
TEST_F(NameScroller, EntryIsFirstDrawnMovedAndCentredOnTheShowWidth)
{
    ASSERT_TRUE(target.create(1920, 1080));
    nameScrollerFrame(target, 0.0f);
    target.clear(untouched);
    nameScrollerFrame(target, 1.75f);
    target.display();
    ASSERT_EQ(activeCount(), 1u);
    EXPECT_EQ(scrollerList[0].y, 1080.0f - 200.0f * 1.75f);

    // "Quivering Lattice" is 619 pixels wide at 64 pixels in DejaVu Sans Bold:
    // (1920 - 619) / 2 = 650.5, whatever the target's size.
    ASSERT_EQ(scrollerList[0].text, "Quivering Lattice");
    EXPECT_EQ(displayText.getPosition(), sf::Vector2f(650.5f, 730.0f));

    // What reached the target is the text at those bounds: within a pixel of them.
    const sf::FloatRect bounds = displayText.getGlobalBounds();
    const sf::IntRect ink = inkBox(target.getTexture().copyToImage(), sf::Color::Black);
    ASSERT_GT(ink.width, 0);
    EXPECT_NEAR(ink.left, bounds.left, 1.5);
    EXPECT_NEAR(ink.left + ink.width, bounds.left + bounds.width, 1.5);
    EXPECT_NEAR(ink.top, bounds.top, 1.5);
    EXPECT_NEAR(ink.top + ink.height, bounds.top + bounds.height, 1.5);
}

TEST_F(NameScroller, XDependsOnTheTextWidthOnly)
{
    struct Case {
        const char* name;
        unsigned targetWidth;
        std::string text;
    };
    // A name is centred on the show's width by its text's width as the SFML in use measures it:
    // "Short" at 64 pixels in DejaVu Sans Bold is 193 pixels wide in SFML 2.5.1 (x 863.5) and
    // 192 in 2.6.2 (x 864), whose kerning differs (docs/faults.md); sixty W are 4257 in both
    // (x -1168.5).
    const Case cases[] = {
        {"a name on a small target", 64, "Short"},
        {"a name on the show's size", 1920, "Short"},
        {"a text wider than the show", 64, std::string(60, 'W')},
    };
    const auto centred = [this](const std::string& text) {
        const sf::Text alone(text, *font, 64);
        return (1920.0f - alone.getGlobalBounds().width) * 0.5f;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(target.create(c.targetWidth, 36));
        resetNameScrollerScene();
        pushScrollerEntry(c.text);
        ASSERT_FALSE(releaseNextScrollerEntry());
        drawScrollerEntries(target);
        const float x = centred(c.text);
        EXPECT_EQ(displayText.getPosition(), sf::Vector2f(x, 1080.0f));
    }
}

// A name is left out only where its letters lie wholly outside the rows the target shows;
// every other is drawn as before. The scene's picture is held against the same name laid out
// and drawn by SFML alone, at heights in quarter pixels from 6 pixels outside to 6 inside the
// edge (by the letters' bounds as SFML gives them), for names with descenders and with a
// letter outside ASCII, through a view of a 12-row strip of the picture at its top or bottom
// edge (also scaled down onto fewer pixels).
TEST_F(NameScroller, NamesAreLeftOutOnlyWhereNoneOfTheirLettersCouldShow)
{
    struct Edge {
        const char* name;
        bool top; // the picture's top edge, or its bottom one
        sf::Vector2u size;
    };
    const Edge edges[] = {
        {"the top edge", true, {1920, 12}},
        {"the top edge, scaled down", true, {480, 3}},
        {"the bottom edge", false, {1920, 12}},
    };
    sf::RenderTexture reference;
    for (const Edge& edge : edges) {
        SCOPED_TRACE(edge.name);
        ASSERT_TRUE(target.create(edge.size.x, edge.size.y));
        ASSERT_TRUE(reference.create(edge.size.x, edge.size.y));
        const sf::View strip(sf::FloatRect(0.0f, edge.top ? 0.0f : 1068.0f, 1920.0f, 12.0f));
        target.setView(strip);
        reference.setView(strip);
        for (const std::size_t index : {std::size_t(0), std::size_t(9), std::size_t(110)}) {
            const std::string name = scrollerNames[index];
            SCOPED_TRACE(name);
            resetNameScrollerScene();
            pushScrollerEntry(name);
            ASSERT_FALSE(releaseNextScrollerEntry());
            // Laid out where it is released, as in the show.
            scrollerList[0].y = 1080.0f - 200.0f / 60.0f;
            drawScrollerEntries(target);

            sf::Text alone(sf::String::fromUtf8(name.begin(), name.end()), *font, 64);
            alone.setFillColor(sf::Color::White);
            const sf::FloatRect letters = alone.getLocalBounds();
            // The height at which the letters' bounds just touch the edge.
            const float touching = edge.top ? -(letters.top + letters.height) : 1080.0f - letters.top;
            int leftOut = 0;
            int shown = 0;
            for (float offset = -6.0f; offset <= 6.0f; offset += 0.25f) {
                const float y = touching + (edge.top ? offset : -offset);
                SCOPED_TRACE(testing::Message() << "y " << y);
                scrollerList[0].y = y;
                displayText.setPosition(-1.0f, -1.0f);
                target.clear(untouched);
                drawScrollerEntries(target);
                target.display();
                leftOut += displayText.getPosition().y != y ? 1 : 0;

                alone.setPosition((1920.0f - alone.getGlobalBounds().width) * 0.5f, y);
                reference.clear(untouched);
                reference.draw(alone, sf::RenderStates::Default);
                reference.display();
                const sf::Image drawn = target.getTexture().copyToImage();
                const sf::Image expected = reference.getTexture().copyToImage();
                bool inked = false;
                for (unsigned py = 0; py < edge.size.y; ++py)
                    for (unsigned px = 0; px < edge.size.x; ++px) {
                        ASSERT_EQ(drawn.getPixel(px, py), expected.getPixel(px, py)) << px << "," << py;
                        inked = inked || expected.getPixel(px, py) != untouched;
                    }
                shown += inked ? 1 : 0;
            }
            // The heights tried reach from wholly outside to inside.
            EXPECT_GT(leftOut, 8);
            EXPECT_GT(shown, 8);
        }
    }
}

// Each name is shown as the letters its UTF-8 bytes encode, one glyph per letter.
TEST_F(NameScroller, NamesAreDecodedAsUtf8)
{
    for (const std::size_t index : {std::size_t(0), std::size_t(9), std::size_t(110)}) {
        SCOPED_TRACE(testing::Message() << "name " << index + 1);
        resetNameScrollerScene();
        nameScrollerFrame(target, 0.0f);
        for (std::size_t i = 0; i <= index; ++i)
            releaseNextScrollerEntry();
        drawScrollerEntries(target);

        // The display text keeps the last entry drawn, which is this one.
        const std::string bytes = scrollerNames[index];
        std::size_t letters = 0;
        for (const unsigned char byte : bytes)
            letters += (byte & 0xC0) != 0x80 ? 1 : 0;
        if (index != 0) {
            ASSERT_LT(letters, bytes.size()) << "this name should hold a letter outside ASCII";
        }
        const sf::String shown = displayText.getString();
        EXPECT_EQ(shown.getSize(), letters);
        const std::basic_string<sf::Uint8> back = shown.toUtf8();
        EXPECT_EQ(std::string(back.begin(), back.end()), bytes);
    }
}

} // namespace
