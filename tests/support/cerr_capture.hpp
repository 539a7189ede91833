#pragma once

// The show writes every diagnostic line to std::cerr; a test reads them back whole.

#include <iostream>
#include <sstream>
#include <string>

namespace support {

// Sends std::cerr into a string for as long as it lives, and gives the stream back after.
class CerrCapture {
public:
    CerrCapture() : saved_(std::cerr.rdbuf(buffer_.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf(saved_); }
    CerrCapture(const CerrCapture&) = delete;
    CerrCapture& operator=(const CerrCapture&) = delete;
    std::string text() const { return buffer_.str(); }

private:
    std::stringstream buffer_;
    std::streambuf* saved_;
};

} // namespace support
