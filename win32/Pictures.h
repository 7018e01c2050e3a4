#pragma once
#include <windows.h>

#include <string_view>

namespace zax::w32 {

// The program's pictures, compiled into it as they are in assets/ (JPEG and
// GIF, each also at twice the size) and decoded on first use by the system's
// own decoder. Each is decoded once and kept for the whole run.
struct Picture {
    HBITMAP bitmap = nullptr;
    int width = 0, height = 0; // its pixels
    explicit operator bool() const { return bitmap != nullptr; }
};

// `file` as named in the form tables; at a scale above 1 the picture drawn at
// twice the size, where there is one.
Picture picture(std::string_view file, double scale);

// Draws `p` into `dest` (device pixels), smoothly where it is scaled.
void drawPicture(HDC dc, const Picture &p, const RECT &dest);

// An icon of the program at `size` device pixels (kept for the whole run);
// nullptr for a name it does not have.
HICON icon(std::string_view file, int size);

} // namespace zax::w32
