#pragma once

// Large buffers that are read and written whole frame after frame: on transparent huge pages
// where the system has them, a 1920 x 1080 RGBA frame spans four pages rather than 2,025, so
// walking it costs the processor's address translation next to nothing.

#include <cstddef>
#include <cstdint>
#include <vector>

// A transparent huge page on x86-64.
constexpr std::size_t hugePage = std::size_t{2} << 20;

// Sizes `bytes` to `size` bytes, zeroed, in storage for which the system was asked, before it
// was touched, for huge pages (the whole ones inside it). Only a request: refused or without
// effect, the bytes live on small pages. Storage already as large is kept as it is.
void sizeOnHugePages(std::vector<std::uint8_t>& bytes, std::size_t size);
