#pragma once
// printf-style formatting for log entries with the format checked when the
// program is compiled: the format must be a literal of the program (a text
// from data is refused by the compiler), every conversion must match its
// argument in kind and size, and %n is refused. Data is never a format.
//
//   std::string s = tqv::log::FormatChecked("Open:\tFailed to open %s, lRes=%i", name, res);
//
// Conversions: d i o u x X c (int-sized integers; with l, ll, z, j or t
// 64-bit ones), f F e E g G a A (floating point), s (const char*, char* or
// std::string), p (pointers), %% ; flags "-+ #0", width and precision as
// digits or "*" (an int argument).
#include <cstdint>
#include <string>
#include <type_traits>

namespace tqv::log {
namespace detail {

enum class ArgKind { Int32, Int64, Floating, Text, Pointer, Unsupported };

template <class T>
consteval ArgKind KindOf() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, std::string>) {
    return ArgKind::Text;
  } else if constexpr (std::is_array_v<U> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<U>>, char>) {
    return ArgKind::Text;
  } else if constexpr (std::is_pointer_v<U> && std::is_same_v<std::remove_cv_t<std::remove_pointer_t<U>>, char>) {
    return ArgKind::Text;
  } else if constexpr (std::is_pointer_v<U> || std::is_null_pointer_v<U>) {
    return ArgKind::Pointer;
  } else if constexpr (std::is_enum_v<U>) {
    return sizeof(U) <= 4 ? ArgKind::Int32 : ArgKind::Int64;
  } else if constexpr (std::is_integral_v<U>) {
    return sizeof(U) <= 4 ? ArgKind::Int32 : ArgKind::Int64;
  } else if constexpr (std::is_same_v<U, float> || std::is_same_v<U, double>) {
    return ArgKind::Floating;
  } else {
    return ArgKind::Unsupported;
  }
}

// Reached only in constant evaluation, where it stops compilation with its name.
void format_error_bad_format_or_arguments(const char*);

template <class... Args>
consteval void CheckFormat(const char* f) {
  constexpr ArgKind kinds[] = {KindOf<Args>()..., ArgKind::Unsupported};
  constexpr int count = sizeof...(Args);
  int next = 0;
  auto take = [&](bool ok) {
    if (next >= count) format_error_bad_format_or_arguments("too few arguments for the format");
    if (!ok) format_error_bad_format_or_arguments("argument does not match its conversion");
    ++next;
  };
  for (int i = 0; f[i] != '\0'; ++i) {
    if (f[i] != '%') continue;
    ++i;
    if (f[i] == '%') continue;
    while (f[i] == '-' || f[i] == '+' || f[i] == ' ' || f[i] == '#' || f[i] == '0') ++i;
    if (f[i] == '*') {
      take(kinds[next] == ArgKind::Int32);
      ++i;
    } else {
      while (f[i] >= '0' && f[i] <= '9') ++i;
    }
    if (f[i] == '.') {
      ++i;
      if (f[i] == '*') {
        take(kinds[next] == ArgKind::Int32);
        ++i;
      } else {
        while (f[i] >= '0' && f[i] <= '9') ++i;
      }
    }
    bool wide = false;
    if (f[i] == 'h') {
      ++i;
      if (f[i] == 'h') ++i;
    } else if (f[i] == 'l') {
      wide = true;
      ++i;
      if (f[i] == 'l') ++i;
    } else if (f[i] == 'z' || f[i] == 'j' || f[i] == 't') {
      wide = true;
      ++i;
    }
    char c = f[i];
    switch (c) {
      case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
        take(kinds[next] == (wide ? ArgKind::Int64 : ArgKind::Int32));
        break;
      case 'c':
        take(!wide && kinds[next] == ArgKind::Int32);
        break;
      case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
        take(kinds[next] == ArgKind::Floating);
        break;
      case 's':
        take(!wide && kinds[next] == ArgKind::Text);
        break;
      case 'p':
        take(!wide && (kinds[next] == ArgKind::Pointer || kinds[next] == ArgKind::Text));
        break;
      default:
        format_error_bad_format_or_arguments("unknown or refused conversion");
    }
    if (f[i] == '\0') break;
  }
  if (next != count) format_error_bad_format_or_arguments("too many arguments for the format");
}

template <class T>
decltype(auto) Pass(const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    return v.c_str();
  } else if constexpr (std::is_enum_v<T>) {
    return static_cast<std::underlying_type_t<T>>(v);
  } else if constexpr (std::is_integral_v<T> && sizeof(T) <= 4) {
    return v;
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<long long>(v);
  } else {
    return v;
  }
}

// vsnprintf into a string of the needed size; reached only through the
// checked front below.
std::string FormatVarargs(const char* format, ...);

}  // namespace detail

// A format text checked against the argument types at compile time.
template <class... Args>
class CheckedFormat {
 public:
  template <class S>
    requires std::is_convertible_v<const S&, const char*>
  consteval CheckedFormat(const S& format) : text_(format) {
    detail::CheckFormat<Args...>(text_);
  }
  const char* text() const { return text_; }

 private:
  const char* text_;
};

template <class... Args>
std::string FormatChecked(CheckedFormat<std::type_identity_t<Args>...> format, const Args&... args) {
  return detail::FormatVarargs(format.text(), detail::Pass(args)...);
}

}  // namespace tqv::log
