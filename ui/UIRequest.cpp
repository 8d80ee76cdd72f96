/*
 * Parses a navigation address into a request. The constructor strips the scheme prefix, splits the
 * rest on '/', then walks kKinds in order until a row's keyword and token count match. That row is
 * adopted only if its required first argument matches and its arguments read. The accessors then
 * read the tokens as the adopted row says, and ArgCount and the row's log and message columns tell
 * callers how many to read.
 */
#include "ui/UIRequest.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/Globals.h"

namespace {

using enum UIRequestType;
using enum UIRequestArgs;

// Tried in this order; the first row whose keyword and argument count match decides.
constexpr UIRequestKind kKinds[] = {
    {Video, "video", 1, nullptr, Text, "VIDEO", true, {"load and play video "}, true},
    {Volume, "volume", 1, nullptr, Number, "VOLUME", true, {"set volume "}, true},
    {Seek, "seek", 1, nullptr, FiniteNumber, "SEEK", true, {"seek video to position "}, true},
    {Next, "next", 0, nullptr, NoArgs, "NEXT", false, {"play next video"}, true},
    {Previous, "previous", 0, nullptr, NoArgs, "PREVIOUS", false, {"play previous video"}, true},
    {Pause, "pause", 0, nullptr, NoArgs, "PAUSE", false, {"pause current video"}, true},
    {Resume, "resume", 0, nullptr, NoArgs, "PLAY", false, {"resume/play current video"}, true},
    {Stop, "stop", 0, nullptr, NoArgs, nullptr, false, {"unload current video"}, true},
    {CurrentVideoSeek, "currentvideo", 1, "seek", NoArgs, nullptr, false, {"write seek position"},
     true},
    {Slide, "onSlide", 1, nullptr, Number, nullptr, false, {"seek progress "}, false},
    {SlideStart, "onSlideStart", 1, nullptr, Number, "SEEK_START", false, {"seek start "}, false},
    {Load, "onLoad", 4, nullptr, Integers, "LOAD", true, {"load x:", " y:", " w:", " h:"}, false},
    {StareEnter, "stareEnter", 1, nullptr, Integers, "STARE_ENTER", true, {}, false},
    {StareExit, "stareExit", 0, nullptr, NoArgs, "STARE_EXIT", false, {}, false},
};

}  // namespace

unsigned UIRequestKind::ArgCount() const {
    switch (args) {
    case NoArgs: return 0;
    // Load takes four integer arguments, so it returns 4; Text and the number kinds read only
    // token 1.
    case Integers: return minArgs;
    default: return 1;
    }
}

CUIRequest::CUIRequest(std::string url) {
    // compare is also non-zero when the address is shorter than the prefix, so such an address
    // stays Unknown with no tokens. The prefix followed by "volume/0.5" splits into {"volume",
    // "0.5"} and matches the Volume row.
    if (url.compare(0, g_SchemePrefix.size(), g_SchemePrefix) != 0) return;
    Split(url.substr(g_SchemePrefix.size()), &m_tokens);
    for (const UIRequestKind& kind : kKinds) {
        if (!Matches(&m_tokens, kind.keyword, kind.minArgs)) continue;
        // A matched keyword ends the search, whether its arguments read or not.
        if (kind.requiredArg && m_tokens[1] != kind.requiredArg) break;
        if (!ArgsRead(kind)) break;
        m_type = kind.type;
        m_kind = &kind;
        break;
    }
}

bool CUIRequest::ArgsRead(const UIRequestKind& kind) const {
    if (kind.args == FiniteNumber) {
        const double value = GetDoubleArg();
        // A finite double can still exceed single precision: "1e39" reads but lies above the float
        // maximum, so the seek is rejected.
        return std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max();
    }
    if (kind.args != Integers) return true;
    // Matches has already made sure tokens 1 to minArgs exist.
    for (unsigned i = 1; i <= kind.minArgs; ++i) {
        if (!ReadInt(m_tokens[i])) return false;
    }
    return true;
}

void CUIRequest::Split(std::string text, std::vector<std::string>* tokens) {
    size_t start = 0;
    for (;;) {
        const size_t slash = text.find('/', start);
        const size_t end = slash == std::string::npos ? text.size() : slash;
        // An empty piece stops the split: "a//b" gives {"a"}, and "a/" gives {"a"} as well.
        if (end == start) return;
        tokens->push_back(text.substr(start, end - start));
        if (end == text.size()) return;
        start = end + 1;
    }
}

bool CUIRequest::Matches(const std::vector<std::string>* tokens, std::string keyword,
                         unsigned minArgs) {
    // Emptiness is checked first, so size() - 1 cannot wrap around.
    return !tokens->empty() && (*tokens)[0] == keyword && tokens->size() - 1 >= minArgs;
}

std::string CUIRequest::GetStringArg() const { return m_tokens[1]; }

double CUIRequest::GetDoubleArg() const {
    // Pages write '.' as the decimal point, but GTK sets the process's numeric locale
    // from the environment, where it may be ','.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(m_tokens[1].c_str(), nullptr, cLocale);
}

int CUIRequest::GetIntArg(int i) const { return ReadInt(m_tokens[i + 1]).value_or(0); }

std::variant<std::string, double, int> CUIRequest::GetArg(unsigned i) const {
    switch (m_kind->args) {
    case Text: return GetStringArg();
    case Integers: return GetIntArg(static_cast<int>(i));
    // Number and FiniteNumber both end up here. Text ignores i because only token 1 is read.
    default: return GetDoubleArg();
    }
}

std::optional<int> CUIRequest::ReadInt(const std::string& token) {
    try {
        return std::stoi(token);
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    return std::nullopt;
}
