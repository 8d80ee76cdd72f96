#pragma once
// A page's request: a "kiv://" address split into a keyword and its arguments, and the
// kind of request it is, from the one table of kinds that the parser and the
// navigation hook both read.

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

enum class UIRequestType : int {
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

// How a kind reads its arguments (token 1 onwards).
enum class UIRequestArgs {
    NoArgs,
    // Token 1 as it is.
    Text,
    // Token 1 as a number (GetDoubleArg).
    Number,
    // The same, and the request is only valid when that number is finite in single
    // precision, the precision the player takes it in.
    FiniteNumber,
    // The first minArgs tokens as integers, each of which must read.
    Integers,
};

// One row of the table: what a keyword parses into, the process message it sends to the
// browser's side and the line it writes to the information log.
struct UIRequestKind {
    UIRequestType type;
    const char* keyword;
    // Tokens that must follow the keyword; more are ignored.
    unsigned minArgs;
    // Token 1 must be this exactly, or the request is unknown; null: anything.
    const char* requiredArg;
    UIRequestArgs args;
    // The process message's name, or null for none; whether its argument list carries
    // the arguments (from index 0) or stays empty.
    const char* message;
    bool messageCarriesArgs;
    // The log line: label i precedes argument i (a kind without arguments writes the
    // first label alone); no first label, no line.
    std::array<const char*, 4> log;
    // Whether the line ends with std::endl or the next line of the log continues it.
    bool logLineEnd;

    // The arguments read, and logged or sent: 0, 1, or minArgs integers.
    unsigned ArgCount() const;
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
    // Argument i (below the kind's ArgCount) through the accessor its kind reads it with.
    std::variant<std::string, double, int> GetArg(unsigned i) const;

    std::vector<std::string> m_tokens;
    UIRequestType m_type = UIRequestType::Unknown;
    // The row of m_type; null while Unknown.
    const UIRequestKind* m_kind = nullptr;

private:
    // Whether the tokens read as `kind` wants its arguments read.
    bool ArgsRead(const UIRequestKind& kind) const;
    // std::stoi's reading of `token`; nothing when it has no digits or is out of range.
    static std::optional<int> ReadInt(const std::string& token);
};
