// Writing what the window shows to a PNG file.
#pragma once

#include <string>

namespace app {

// Reads the window's back buffer (width × height pixels, after the frame was drawn and
// before it is swapped) and writes it as an RGB PNG, top row first. False with a message
// naming the file when it cannot be written.
bool SaveScreenshot(const std::string& path, int width, int height, std::string* error);

// False with a message when the folder the file would go into is missing or not writable,
// so a long run does not end in a lost picture.
bool CanWriteScreenshot(const std::string& path, std::string* error);

}  // namespace app
