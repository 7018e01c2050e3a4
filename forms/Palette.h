#pragma once
#include "forms/Forms.h"

// The program's colours, one home for the window tables and the handlers
// that recolour labels at run time.
namespace zax::palette {

using forms::Rgb;

inline constexpr Rgb kRed{255, 0, 0};          // armed status line, weekend calendar, countdown digits
inline constexpr Rgb kGreen{0, 128, 0};        // working-day calendar
inline constexpr Rgb kStatusBlue{0, 136, 255}; // idle status line, hibernation notice background
inline constexpr Rgb kGrey{96, 96, 96};        // clock line, field text
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kFieldBackground{236, 236, 236};
inline constexpr Rgb kSilver{192, 192, 192}; // About window
inline constexpr Rgb kLinkBlue{0, 0, 255};
inline constexpr Rgb kAbsolutePanel{211, 211, 211}; // the background picture behind each radio caption
inline constexpr Rgb kDelayPanel{216, 216, 216};

} // namespace zax::palette
