#pragma once
// Generated COMTRADE recordings like the ones engineers convert: analogue
// channels carrying a 50 Hz wave with a little noise (and, on request,
// spikes beyond 16 bits), digital channels switching now and then. The same
// arguments always give the same bytes; tests and benchmarks share it.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace zx_testing {

struct ComtradeShape {
  int analogue = 8;
  int digital = 16;
  // (rate, samples) of each rate segment.
  std::vector<std::pair<int, long>> segments = {{1000, 3000}};
  bool binary = false;
  bool spikes = false;  // a few values beyond 16 bits (ASCII only)
};

// "%d" of v appended to out.
inline void AppendNumber(std::string& out, long long v) { out += std::to_string(v); }

// The configuration file (1999 form).
inline std::string ComtradeCfg(const ComtradeShape& s) {
  std::string c = "BENCH,RIG,1999\r\n";
  c += std::to_string(s.analogue + s.digital) + "," + std::to_string(s.analogue) + "A," + std::to_string(s.digital) +
       "D\r\n";
  static const char* const kUnits[4] = {"kV", "A", "V", "kA"};
  for (int a = 1; a <= s.analogue; ++a)
    c += std::to_string(a) + ",CHANNEL" + std::to_string(a) + ",L" + std::to_string(a % 3 + 1) + ",," +
         kUnits[a % 4] + "," + (a % 2 ? "0.0125" : "0.5") + "," + (a % 3 ? "0" : "1.25") +
         ",0,-32767,32767,1,1,P\r\n";
  for (int d = 1; d <= s.digital; ++d) c += std::to_string(d) + ",STATUS" + std::to_string(d) + ",,,0\r\n";
  c += "50\r\n" + std::to_string(s.segments.size()) + "\r\n";
  long last = 0;
  for (const auto& [rate, count] : s.segments) {
    last += count;
    c += std::to_string(rate) + "," + std::to_string(last) + "\r\n";
  }
  c += "12/03/2004,10:05:07.125000\r\n12/03/2004,10:05:07.225000\r\n";
  c += s.binary ? "BINARY\r\n1\r\n" : "ASCII\r\n1\r\n";
  return c;
}

// Raw value of analogue channel a (0-based) at sample i; digital word w.
inline int ComtradeAnalogue(const ComtradeShape& s, int a, long i, int rate) {
  const double phase = 2 * 3.14159265358979 * 50.0 * static_cast<double>(i) / rate + a * 2.0944;
  const std::uint32_t noise = static_cast<std::uint32_t>(i * 2654435761u + static_cast<std::uint32_t>(a) * 40503u) >> 27;
  int v = static_cast<int>(std::lround((6000 + 1500 * a) * std::sin(phase))) + static_cast<int>(noise) - 16;
  if (s.spikes && a == 1 && i % 997 < 3) v = (i % 2 ? 1 : -1) * (70000 + static_cast<int>(i % 1000));
  return v;
}
inline bool ComtradeDigital(int d, long i) { return ((i / (37L * (d + 1))) + d) % 5 == 0; }

// Appends samples [from, to) of a segment at rate, whose first sample is
// overall sample number first (0-based) at micros: ASCII lines or BINARY
// records. Callers that write large files append a stretch at a time.
inline void AppendComtradeSamples(const ComtradeShape& s, int rate, long first, long long micros, long from, long to,
                                  std::string& out) {
  auto le = [&](std::uint32_t v, int bytes) {
    for (int b = 0; b < bytes; ++b) out += static_cast<char>((v >> (8 * b)) & 0xFF);
  };
  for (long k = from; k < to; ++k) {
    const long sample = first + k;
    const long long t = micros + k * (1000000 / rate);
    if (s.binary) {
      le(static_cast<std::uint32_t>(sample + 1), 4);
      le(static_cast<std::uint32_t>(t), 4);
      for (int a = 0; a < s.analogue; ++a) le(static_cast<std::uint16_t>(ComtradeAnalogue(s, a, sample, rate)), 2);
      for (int w = 0; w < (s.digital + 15) / 16; ++w) {
        std::uint32_t word = 0;
        for (int b = 0; b < 16 && w * 16 + b < s.digital; ++b)
          if (ComtradeDigital(w * 16 + b, sample)) word |= 1u << b;
        le(word, 2);
      }
    } else {
      AppendNumber(out, sample + 1);
      out += ',';
      AppendNumber(out, t);
      for (int a = 0; a < s.analogue; ++a) {
        out += ',';
        AppendNumber(out, ComtradeAnalogue(s, a, sample, rate));
      }
      for (int d = 0; d < s.digital; ++d) out += ComtradeDigital(d, sample) ? ",1" : ",0";
      out += "\r\n";
    }
  }
}

// The whole data file.
inline std::string ComtradeDat(const ComtradeShape& s) {
  std::string out;
  long sample = 0;
  long long micros = 0;
  for (const auto& [rate, count] : s.segments) {
    AppendComtradeSamples(s, rate, sample, micros, 0, count, out);
    sample += count;
    micros += static_cast<long long>(count) * (1000000 / rate);
  }
  return out;
}

// 64-bit FNV-1a of the bytes, as 16 hex digits.
inline std::string Fnv1a(const std::string& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  static const char* const kHex = "0123456789abcdef";
  std::string t(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4) t[static_cast<size_t>(i)] = kHex[h & 15];
  return t;
}

}  // namespace zx_testing
