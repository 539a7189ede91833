#pragma once

#include <array>

// The 121 names of the scroller, in the order they rise. UTF-8.
extern const std::array<const char*, 121> scrollerNames;
