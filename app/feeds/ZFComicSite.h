#pragma once

// The comic's own website. It is fixed in the application (unlike the
// content server, which comes from the settings file): the availability
// watch looks at it, and the news authors' pictures live under it.
inline constexpr const char* kZFComicWebHost = "zorvane.example";
