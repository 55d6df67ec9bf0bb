#pragma once

#include <string>

// The comic's own website. The availability watch looks at it, and the news
// authors' pictures live under it.
inline constexpr const char* kZFComicWebHost = "zorvane.example";

// The settings-file key that names another web host for the authors'
// pictures (a demo server serves them on loopback); the fixed host without it.
inline constexpr const char* kZFComicWebHostKey = "ZFComicWebHost";

// The host (and port, if any) the authors' pictures come from.
std::string ZFComicWebHostForPictures();
