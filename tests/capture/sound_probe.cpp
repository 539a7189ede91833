// Opens the default sound device the way the show's process-wide music player does, and
// nothing else: the capture tests' proof that a sound setting really reaches a device.

#include <SFML/Audio/Music.hpp>

int main()
{
    sf::Music music;
    return 0;
}
