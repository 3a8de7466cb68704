// OpenGL reads rows bottom first; PNG stores them top first, so rows are flipped on the way.
// The encoder is stb's, linked through the ImGui package's library.
#include "app/window/screenshot.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <stb_image_write.h>

#include "app/window/gl_resources.h"

namespace app {

// Needs the GL context current on this thread and positive sizes, since the flip below indexes the
// buffers.
bool SaveScreenshot(const std::string& path, int width, int height, std::string* error) {
    const size_t row = size_t(width) * 3;
    std::vector<unsigned char> pixels(row * size_t(height));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // The default alignment of 4 would pad rows: at width 5 a row is 15 bytes, and OpenGL would
    // write 16, past the end of the tightly sized buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<unsigned char> flipped(pixels.size());
    for (int y = 0; y < height; ++y) {
        // With height 3, output row 0 comes from row 2 as read, and row 2 from row 0.
        std::memcpy(&flipped[size_t(y) * row], &pixels[size_t(height - 1 - y) * row], row);
    }
    // Cleared so that a failure which sets no errno is not reported with the reason of an earlier
    // call.
    errno = 0;
    if (stbi_write_png(path.c_str(), width, height, 3, flipped.data(), int(row))) return true;
    *error = path + ": cannot write the screenshot" +
             (errno ? std::string(" (") + std::strerror(errno) + ")" : std::string());
    return false;
}

bool CanWriteScreenshot(const std::string& path, std::string* error) {
    std::error_code ignored;
    // Checked first because a folder's parent may well be writable, which would pass the test
    // below.
    if (std::filesystem::is_directory(path, ignored)) {
        *error = path + ": cannot write the screenshot there (it is a folder)";
        return false;
    }
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare name such as "shot.png" has no parent path; it goes into the working directory.
    if (folder.empty()) folder = ".";
    if (access(folder.c_str(), W_OK) == 0) return true;
    *error = path + ": cannot write the screenshot there (" + std::strerror(errno) + ")";
    return false;
}

}  // namespace app
