// The product's name and version: the one source for --version, the mode
// line, $progname and $version. The number comes from the project version
// of the build (CMakeLists.txt), which the manual page's title repeats.
#pragma once

#ifndef KADRE_VERSION
#error "KADRE_VERSION is defined by the build from the project version"
#endif

inline constexpr const char *PRODUCT = "Kadrel";
inline constexpr const char *VERSION = KADRE_VERSION;
