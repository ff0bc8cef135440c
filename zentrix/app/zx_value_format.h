#pragma once
// The printf formats of exported values that zentrix.ini gives at run time
// (PRIM_FMT for physical values, RAW_FMT for raw ones). A format is taken
// only when it holds exactly one conversion of its kind (a floating one
// for physical values, an integer one for raw values) and no width or
// precision beyond 100; otherwise the default serves, so that a "%s" or
// "%n" in the settings file can neither crash nor write memory. Values are
// written through the records library's checked formatter, with a fast
// path for the plain forms ("%f", "%.3f", "%ld", "%d").
#include <string>
#include <string_view>

class ZXvalueFormat {
 public:
  enum class Kind { Physical, Raw };
  ZXvalueFormat(std::string_view format, Kind kind, std::string_view fallback);

  // The format in use.
  const std::string& format() const { return format_; }
  // Whether a format holds exactly one conversion of the kind.
  static bool Valid(std::string_view format, Kind kind);

  void Append(std::string& out, double value) const;
  void Append(std::string& out, long long value) const;
  // Writes the value's text at out, which has room for kMostText
  // characters; returns the end of what was written.
  static constexpr size_t kMostText = 512;
  char* Write(char* out, double value) const;
  char* Write(char* out, long long value) const;

 private:
  void Parse();
  std::string format_;
  Kind kind_;
  // The plain form: prefix, one conversion without flags or width, suffix.
  bool plain_ = false;
  std::string prefix_, suffix_;
  int precision_ = 6;
};
