/*
 * Maps between the tags in a video's path, a display format number and the Display menu item of
 * each format. A path is matched by substring against the tag lists. A format without a menu item
 * maps to item 0, and an unknown item maps back to Spherical2D.
 */
#include "app/DisplayFormats.h"

#include "render/Renderer.h"

// This list is not in the searched table below, so a path never matches it; it only serves as the
// default format's tag list.
const std::vector<std::string> g_TagsSpherical2D = {""};
const std::vector<std::string> g_TagsSpherical3D = {"_3d_LR."};
const std::vector<std::string> g_Tags180OverUnder = {"_3d_OU.", "_3dv."};
const std::vector<std::string> g_Tags180SideBySide = {"_3dh_LR."};

int DisplayFormatOfPath(const std::string& path) {
    // The first hit wins. For example, "clip_3dv.mp4" skips the first two lists and returns
    // OverUnder180 on the third list's second tag.
    const std::pair<const std::vector<std::string>*, int> searched[] = {
        {&g_Tags180SideBySide, DisplayFormat::SideBySide180},
        {&g_TagsSpherical3D, DisplayFormat::Spherical3D},
        {&g_Tags180OverUnder, DisplayFormat::OverUnder180},
    };
    for (const auto& [tags, format] : searched) {
        for (const std::string& tag : *tags) {
            if (path.find(tag) != std::string::npos) return format;
        }
    }
    return DisplayFormat::Spherical2D;
}

const std::vector<std::string>& DisplayFormatTags(int format) {
    switch (format) {
        case DisplayFormat::Spherical3D:
            return g_TagsSpherical3D;
        case DisplayFormat::OverUnder180:
            return g_Tags180OverUnder;
        case DisplayFormat::SideBySide180:
            return g_Tags180SideBySide;
        // Every list holds one element, so front() on the result always exists.
        default:
            return g_TagsSpherical2D;
    }
}

UINT DisplayFormatMenuItem(int format) {
    switch (format) {
        case DisplayFormat::Spherical2D:
            return ID_DISPLAY_SPHERICAL2D;
        case DisplayFormat::Spherical3D:
            return ID_DISPLAY_SPHERICAL3D;
        case DisplayFormat::OverUnder180:
            return ID_DISPLAY_OVERUNDER;
        case DisplayFormat::SideBySide180:
            return ID_DISPLAY_SIDEBYSIDE;
        // CheckMenuItem callers skip item 0.
        default:
            return 0;
    }
}

int DisplayFormatOfMenuItem(UINT item) {
    // Inverts DisplayFormatMenuItem by trying each of the four formats that have a menu item.
    for (int format : {DisplayFormat::Spherical2D, DisplayFormat::Spherical3D,
                       DisplayFormat::OverUnder180, DisplayFormat::SideBySide180}) {
        if (DisplayFormatMenuItem(format) == item) return format;
    }
    return DisplayFormat::Spherical2D;
}
