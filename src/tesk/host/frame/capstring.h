/// \file
/// Capability strings as a terminal description gives them, made ready to send.
#pragma once

#include <string>

namespace tesk {

/// A string capability with its parameters put in and its padding taken out; empty when
/// cap is.
std::string capparam(const std::string& cap, int a, int b = 0);
/// A string without its padding ($<5>), which only a terminal library's output routine
/// understands; empty for nullptr.
std::string nopadding(const char* cap);

}  // namespace tesk
