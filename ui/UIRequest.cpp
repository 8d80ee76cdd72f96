#include "ui/UIRequest.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/Globals.h"

CUIRequest::CUIRequest(std::string url)
    : m_video("video"),
      m_volume("volume"),
      m_seek("seek"),
      m_next("next"),
      m_previous("previous"),
      m_pause("pause"),
      m_resume("resume"),
      m_stop("stop"),
      m_currentVideo("currentvideo"),
      m_currentVideoSeek("seek"),
      m_onSlide("onSlide"),
      m_onSlideStart("onSlideStart"),
      m_onLoad("onLoad"),
      m_stareEnter("stareEnter"),
      m_stareExit("stareExit") {
    if (url.compare(0, g_SchemePrefix.size(), g_SchemePrefix) != 0) return;
    std::vector<std::string> tokens;
    Split(url.substr(g_SchemePrefix.size()), &tokens);

    struct Row {
        const std::string& keyword;
        unsigned minArgs;
        UIRequestType type;
        // Leading arguments that must read as integers.
        unsigned intArgs;
        // The first argument must read as a finite number in single precision, the
        // precision the player takes it in.
        bool finiteArg;
    };
    const Row rows[] = {
        {m_video, 1, Video, 0, false},
        {m_volume, 1, Volume, 0, false},
        {m_seek, 1, Seek, 0, true},
        {m_next, 0, Next, 0, false},
        {m_previous, 0, Previous, 0, false},
        {m_pause, 0, Pause, 0, false},
        {m_resume, 0, Resume, 0, false},
        {m_stop, 0, Stop, 0, false},
        {m_currentVideo, 1, CurrentVideoSeek, 0, false},
        {m_onSlide, 1, Slide, 0, false},
        {m_onSlideStart, 1, SlideStart, 0, false},
        {m_onLoad, 4, Load, 4, false},
        {m_stareEnter, 1, StareEnter, 1, false},
        {m_stareExit, 0, StareExit, 0, false},
    };
    m_tokens = std::move(tokens);
    for (const Row& row : rows) {
        if (!Matches(&m_tokens, row.keyword, row.minArgs)) continue;
        bool argsRead = true;
        for (unsigned i = 1; i <= row.intArgs; ++i) argsRead = argsRead && ReadInt(m_tokens[i]);
        if (row.finiteArg) {
            const double value = GetDoubleArg();
            argsRead =
                std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max();
        }
        // "currentvideo" with another argument ends the search unmatched.
        if (row.type == CurrentVideoSeek && m_tokens[1] != m_currentVideoSeek) break;
        if (argsRead) m_type = row.type;
        break;
    }
}

void CUIRequest::Split(std::string text, std::vector<std::string>* tokens) {
    size_t start = 0;
    for (;;) {
        const size_t slash = text.find('/', start);
        const size_t end = slash == std::string::npos ? text.size() : slash;
        if (end == start) return;
        tokens->push_back(text.substr(start, end - start));
        if (end == text.size()) return;
        start = end + 1;
    }
}

bool CUIRequest::Matches(const std::vector<std::string>* tokens, std::string keyword,
                         unsigned minArgs) {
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

std::optional<int> CUIRequest::ReadInt(const std::string& token) {
    try {
        return std::stoi(token);
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    return std::nullopt;
}
