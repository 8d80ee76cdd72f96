#pragma once
// The error a player reports to its listener, or throws when it has none.

#include <stdexcept>
#include <string>

class PlayerException : public std::runtime_error {
public:
    PlayerException(int code, const std::string& message)
        : std::runtime_error(message), m_code(code) {}

    int m_code;
};
