#pragma once
// The file-name tags that choose a video's display format, and the Display menu's
// item of each format.

#include <string>
#include <vector>

#include "win32/Windows.h"

extern const std::vector<std::string> g_TagsSpherical2D;
extern const std::vector<std::string> g_TagsSpherical3D;
extern const std::vector<std::string> g_Tags180OverUnder;
extern const std::vector<std::string> g_Tags180SideBySide;

// The format whose tag the path holds (folders included, case-sensitive), the
// side-by-side tags searched first, then the 3D tags, then the over-under ones; 0
// without a tag.
int DisplayFormatOfPath(const std::string& path);
// The tags of a format, for its key's log line; format 5 shares format 0's empty tag.
const std::vector<std::string>& DisplayFormatTags(int format);
// The Display menu item of a format, 0 for a format without one.
UINT DisplayFormatMenuItem(int format);
// The format of a Display menu item.
int DisplayFormatOfMenuItem(UINT item);
