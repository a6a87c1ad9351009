// Fills "%@" and "%s" placeholders of a fixed format with text values, in order.
// Values are inserted as plain text and are never read as formats themselves.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace platform {

std::string format(std::string_view fmt, std::initializer_list<std::string_view> values);
std::string format(std::string_view fmt, std::span<const std::string_view> values);

}  // namespace platform
