/*
 * Builds a page layout from the registry and the layout file. The printer resolution and the
 * number of chosen groups come from the registry first. Then a Reader walks the file section by
 * section and fills the object's lists of area, level styles, shapes, texts, system variables and
 * bitmaps. Every coordinate passes through Scale, which multiplies it by resolution / 600.
 * [TEXT_VAR] texts come from the text server by item position; [ENV_VAR] texts come from the
 * environment values handed in.
 */
#include "inkwell/PageLayout.h"

#include <algorithm>
#include <climits>

#include "common/Reg.h"
#include "inkwell/HeaderInfo.h"
#include "inkwell/LayoutLines.h"
#include "inkwell/PrinterSettings.h"
#include "inkwell/ServerText.h"
#include "platform/fs/files.h"
#include "platform/ui/ui.h"

namespace inkwell {
namespace {

// The text numbers of the [TEXT_VAR] items, by item position.
constexpr long kTextVarNumbers[] = {2368, 2370, 2372, 2375, 2369, 2371, 2373, 2374, 2376, 2377, 2378};

void ErrorBox(const char* text) { MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONSTOP); }

}  // namespace

long TextVarNumber(size_t index) {
  // An index past the table gives 0.
  return index < std::size(kTextVarNumbers) ? kTextVarNumbers[index] : 0;
}

CPageLayoutObject::CPageLayoutObject(const std::string& layoutFile, const EnvironmentValues& environment,
                                     ILanguageServer* textServer, int printerDpi)
    : m_textServer(textServer), m_environment(environment) {
  // The registry is read first, because Scale needs m_resolution before any line is converted.
  ReadRegistry(printerDpi);
  ReadFile(layoutFile);
}

CPageLayoutObject::~CPageLayoutObject() = default;

int CPageLayoutObject::Scale(long long value) const {
  // For example, at 300 dpi a value of 1200 becomes 600. Results outside the int range are
  // clamped.
  long long v = value * m_resolution / 600;
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

void CPageLayoutObject::ReadRegistry(int printerDpi) {
  CReg reg;
  DWORD quality = 0;
  bool haveQuality = false;
  if (reg.Open(kDevmodeKey) != 0) {
    ErrorBox("Failed to Open key. (CPageLayoutObject::CPageLayoutObject)");
  } else if (reg.QueryDWORD(quality, "dmPrintQuality") != 0) {
    ErrorBox("Failed to Query Value. (CPageLayoutObject::CPageLayoutObject)");
  } else {
    haveQuality = true;
  }
  // A driver may keep a negative quality code (stored zero-extended): only
  // a plain number of dots per inch is a resolution.
  if (haveQuality && quality >= 1 && quality <= 32767) {
    m_resolution = static_cast<int>(quality);
  } else if (printerDpi > 0) {
    m_resolution = printerDpi;
  } else {
    m_resolution = 600;
  }

  CReg print;
  if (print.Open(kPrintKey) != 0) {
    ErrorBox("Failed to Open key. (CPageLayoutObject::CPageLayoutObject)");
    return;
  }
  for (const char* name : {"Set1", "Set2", "Set3", "Set4"}) {
    DWORD v = 0;
    if (print.QueryDWORD(v, name) != 0) {
      ErrorBox("Failed to Query Value. (CPageLayoutObject::CPageLayoutObject)");
      continue;
    }
    // Each nonzero Set value counts one group. A failed query shows a box and counts nothing.
    if (v != 0) ++m_groupCount;
  }
}

// The sections of one file, read into the object's lists.
class CPageLayoutObject::Reader {
 public:
  Reader(CPageLayoutObject& o, std::string bytes) : o_(o), lines_(std::move(bytes)) {}

  void Run() {
    std::string line;
    while (lines_.Next(line)) {
      // Each test looks at the line as it stands when the test is made.
      if (line == "[PAPER_SIZE]" && !lines_.Next(line)) break;
      if (line == "[SOURCE]" && lines_.Next(line)) {
        auto f = SplitLayoutFields(line, 5);
        // Only the first four numbers of the line after "[SOURCE]" are used.
        o_.m_area = LayoutArea{Num(f[0]), Num(f[1]), Num(f[2]), Num(f[3])};
        o_.m_hasArea = true;
      }
      // With two or more groups, [SOURCE_VAR] is read; with at most one, [SOURCE_VAR_LARGE] is.
      // The section not chosen is not consumed, so its count and item lines are tested as ordinary
      // lines.
      if (line == "[SOURCE_VAR]" && o_.m_groupCount >= 2) Section(line, [&](const std::string& l, size_t) { Level(l); });
      if (line == "[SOURCE_VAR_LARGE]" && o_.m_groupCount <= 1)
        Section(line, [&](const std::string& l, size_t) { Level(l); });
      if (line == "[RECT]") Section(line, [&](const std::string& l, size_t) { o_.m_rects.push_back(Shape(l)); });
      if (line == "[LINE]") Section(line, [&](const std::string& l, size_t) { o_.m_lines.push_back(Shape(l)); });
      if (line == "[TEXT_VAR]") {
        Section(line, [&](const std::string& l, size_t i) {
          LayoutText t = Text(l);
          // The i-th item's own fifth field is replaced by the server text of TextVarNumber(i).
          t.text = ServerText(o_.m_textServer.Get(), TextVarNumber(i));
          o_.m_texts.push_back(std::move(t));
        });
      }
      if (line == "[ENV_VAR]") {
        Section(line, [&](const std::string& l, size_t) {
          LayoutText t = Text(l);
          // The fifth field is a key such as "REVISION", looked up regardless of case. A key the
          // file lacks gives "".
          t.text = o_.m_environment.Get(t.text);
          o_.m_texts.push_back(std::move(t));
        });
      }
      if (line == "[SYS_VAR]") Section(line, [&](const std::string& l, size_t) { o_.m_sysVars.push_back(Text(l)); });
      if (line == "[BITMAP]") {
        Section(line, [&](const std::string& l, size_t) {
          auto f = SplitLayoutFields(l, 5);
          o_.m_bitmaps.push_back(LayoutBitmap{Num(f[0]), Num(f[1]), Num(f[2]), Num(f[3]), f[4]});
        });
      }
    }
  }

 private:
  int Num(const std::string& field) const { return o_.Scale(LayoutNumber(field)); }

  // A count line and exactly that many item lines (fewer at the end of the
  // file); the buffer keeps the last line read.
  template <class Item>
  void Section(std::string& line, Item item) {
    if (!lines_.Next(line)) return;
    // A count that is negative or has no digits reads no items.
    const long long count = LayoutNumber(line);
    for (long long i = 0; i < count; ++i) {
      if (!lines_.Next(line)) return;
      item(line, static_cast<size_t>(i));
    }
  }

  LayoutShape Shape(const std::string& l) const {
    auto f = SplitLayoutFields(l, 5);
    return LayoutShape{Num(f[0]), Num(f[1]), Num(f[2]), Num(f[3]), Num(f[4])};
  }

  LayoutText Text(const std::string& l) const {
    auto f = SplitLayoutFields(l, 5);
    std::string face = f[3];
    // Only the face "Times" is renamed; every other face is kept as written.
    if (face == "Times") face = "Times New Roman";
    return LayoutText{Num(f[0]), Num(f[1]), Num(f[2]), face, f[4]};
  }

  void Level(const std::string& l) {
    auto f = SplitLayoutFields(l, 3);
    // A level line has three fields, and the last one takes the rest of the line.
    o_.m_levels.push_back(LevelStyle{Num(f[0]), Num(f[1]), f[2]});
  }

  CPageLayoutObject& o_;
  LayoutLineReader lines_;
};

void CPageLayoutObject::ReadFile(const std::string& layoutFile) {
  std::string bytes;
  // An unreadable file leaves m_fileRead false and every list empty.
  if (!tqv::fs::ReadFileBytes(layoutFile, bytes)) return;
  m_fileRead = true;
  Reader(*this, std::move(bytes)).Run();
}

}  // namespace inkwell
