#pragma once

namespace zax {

// The design faces "宋体" and "Arial" do not exist on Linux: maps them to
// installed faces where they are missing (a CJK face whose digits and spaces
// are half its em, as the radio captions need) and makes "宋体" 12 px the
// default UI font. Call once, after the QApplication exists and before any
// window.
void installFonts();
// Qt's own strings (the message box's button, the fields' context menu) in
// Chinese, like the rest of the program, whatever the system's locale.
void installLanguage();
// Says once on stderr when no installed face covers Chinese (every text of
// the window would be a box) and what to install. Whether one does is a
// look through every face: after the window's first paint, not before it.
void warnWithoutChineseFace();

} // namespace zax
