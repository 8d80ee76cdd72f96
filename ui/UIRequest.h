#pragma once
// A page's request: a "kiv://" address split into a keyword and its arguments, and the
// kind of request it is.

#include <optional>
#include <string>
#include <vector>

enum UIRequestType : int {
    Unknown = 0,
    Video = 1,
    Volume = 2,
    Seek = 3,
    Next = 4,
    Previous = 5,
    Pause = 6,
    Stop = 7,
    Resume = 8,
    CurrentVideoSeek = 9,
    Load = 10,
    SlideStart = 11,
    Slide = 12,
    StareEnter = 13,
    StareExit = 14,
};

// Parsed on the page's side for one navigation. The address is taken as the engine
// reports it: no percent-decoding, no query or fragment, case-sensitive throughout.
class CUIRequest {
public:
    // A seek whose value is no finite number in single precision (NaN, an infinity,
    // beyond 3.4e38), like a request whose integers do not read, stays Unknown.
    explicit CUIRequest(std::string url);

    // Appends the '/'-separated pieces of `text`; an empty piece ends the split and
    // drops everything after it.
    static void Split(std::string text, std::vector<std::string>* tokens);
    // Token 0 is `keyword` and at least `minArgs` tokens follow it.
    static bool Matches(const std::vector<std::string>* tokens, std::string keyword,
                        unsigned minArgs);

    // The accessors read the arguments of a matched request (token 1 onwards).
    std::string GetStringArg() const;
    // Token 1 as atof reads it: the longest numeric prefix, 0.0 when there is none.
    double GetDoubleArg() const;
    // Token i + 1 as std::stoi reads it. A request whose integer arguments do not read
    // never matches its row, so a matched request's read always succeeds; 0 otherwise.
    int GetIntArg(int i) const;

    // Keywords in the order the rows are tried; m_currentVideoSeek is the argument
    // that "currentvideo" requires.
    std::string m_video;
    std::string m_volume;
    std::string m_seek;
    std::string m_next;
    std::string m_previous;
    std::string m_pause;
    std::string m_resume;
    std::string m_stop;
    std::string m_currentVideo;
    std::string m_currentVideoSeek;
    std::string m_onSlide;
    std::string m_onSlideStart;
    std::string m_onLoad;
    std::string m_stareEnter;
    std::string m_stareExit;

    std::vector<std::string> m_tokens;
    int m_type = Unknown;

private:
    // std::stoi's reading of `token`; nothing when it has no digits or is out of range.
    static std::optional<int> ReadInt(const std::string& token);
};
