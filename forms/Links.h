#pragma once
#include <string_view>

// Every address the program shows or opens, in one place. The promoted sites
// live under the reserved "example" domain: the program promotes no real site.
namespace zax::links {

inline constexpr std::string_view kLanvoHost = "lanvo.example";
inline constexpr std::string_view kLanvoHome = "http://lanvo.example";
inline constexpr std::string_view kCalendarPage = "http://wnl.example/wnl.htm";
inline constexpr std::string_view kSecondSiteHome = "http://xgj.example";
inline constexpr std::string_view kThirdSiteHome = "http://rjz.example";
inline constexpr std::string_view kAuthorMail = "mailto:ax@zax.example";
inline constexpr std::string_view kAuthorMailShown = "ax@zax.example";

} // namespace zax::links
