#pragma once
// Root of Vertek's exception hierarchy. Every error carries a ready user-facing message
// (UTF-8); front ends catch at their edge and show what() as it stands.

#include <stdexcept>
#include <string>

namespace vertek {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vertek
