#pragma once

#include <string>

// One entry of the media library.
struct MediaRecord {
    std::string fname;
    std::string path;  // kept for the record layout; nothing reads it
    std::string title;
    std::string desc;
    int id = 0;
};
