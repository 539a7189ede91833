// morbeku-display-check: ends with status 0 when the display that DISPLAY names can be opened,
// otherwise prints why and ends with status 1. scripts/run asks it before it plays the show.

#include "app/display_check.hpp"

#include <iostream>
#include <string>

int main(int, char**)
{
    std::string why;
    if (!displayAvailable(why)) {
        std::cerr << why << std::endl;
        return 1;
    }
    return 0;
}
