#pragma once
// The page layout file and the object that reads it once per print job.
//
// The file is plain text in layout units of 1/600 inch: sections opened by a
// header line ("[RECT]", "[LINE]", "[TEXT_VAR]", "[ENV_VAR]", "[SYS_VAR]",
// "[BITMAP]", "[SOURCE]", "[SOURCE_VAR]", "[SOURCE_VAR_LARGE]",
// "[PAPER_SIZE]"), most with a count line and that many item lines whose
// fields are separated by single blanks. Lines end at LF (a CR before it is
// dropped), hold at most 99 characters (the rest of a longer line is
// dropped) and end at a NUL. Anything else is skipped without a word.
//
// CPageLayoutObject converts every position and size to printer pixels
// (value x R / 600, truncating, kept within 32 bits), fetches the texts the
// file refers to (resource texts for [TEXT_VAR], environment values for
// [ENV_VAR]) and keeps the items in lists that page output draws on every
// page. R is the stored device mode's dmPrintQuality when it lies in 1 to
// 32767, else the resolution of the job's printer, else 600. Registry
// problems are shown in message boxes and reading goes on; a file that
// cannot be opened gives empty lists (FileRead() tells).
#include <string>
#include <vector>

#include "inkwell/HeaderInfo.h"
#include "outside/langserver/language_server.h"
#include "platform/com/com_ptr.h"

namespace inkwell {

struct LayoutArea {
  int left = 0;
  int top = 0;
  int width = 0;  // kept; page output uses a fixed table width
  int height = 0;
};
// A [RECT] item (left, top, right, bottom) or a [LINE] item (x1, y1, x2, y2).
struct LayoutShape {
  int x1 = 0;
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;
  int penWidth = 0;
};
// A [TEXT_VAR], [ENV_VAR] or [SYS_VAR] item; height is the font cell height.
struct LayoutText {
  int x = 0;
  int y = 0;
  int height = 0;
  std::string face;
  std::string text;
};
// A [BITMAP] item: the rectangle the picture is stretched into and its file.
struct LayoutBitmap {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::string file;
};
// A [SOURCE_VAR] or [SOURCE_VAR_LARGE] item: styles 1..N-1 are heading
// levels 1..N-1, the last one is body and table lines.
struct LevelStyle {
  int indent = 0;
  int height = 0;
  std::string face;
};

// The text numbers of the items of a [TEXT_VAR] section by index (0 from
// the twelfth on).
long TextVarNumber(size_t index);

class CPageLayoutObject {
 public:
  // layoutFile: the QmtBase PagelayoutPath; environment: the job's values of
  // the environment file; printerDpi: the resolution of the job's printer
  // context (0: none).
  CPageLayoutObject(const std::string& layoutFile, const EnvironmentValues& environment, ILanguageServer* textServer,
                    int printerDpi = 0);
  virtual ~CPageLayoutObject();
  CPageLayoutObject(const CPageLayoutObject&) = delete;
  CPageLayoutObject& operator=(const CPageLayoutObject&) = delete;

  const std::vector<LayoutShape>& GetRects() const { return m_rects; }
  const std::vector<LayoutShape>& GetLines() const { return m_lines; }
  // [TEXT_VAR] and [ENV_VAR] items together, in file order.
  const std::vector<LayoutText>& GetTexts() const { return m_texts; }
  const std::vector<LayoutText>& GetSysVars() const { return m_sysVars; }
  const std::vector<LayoutBitmap>& GetBitmaps() const { return m_bitmaps; }
  const std::vector<LevelStyle>& GetLevels() const { return m_levels; }
  LayoutArea GetSourceArea() const { return m_area; }
  int GetGroupCount() const { return m_groupCount; }
  int GetResolution() const { return m_resolution; }

  bool FileRead() const { return m_fileRead; }
  bool HasSourceArea() const { return m_hasArea; }

 private:
  class Reader;
  int Scale(long long value) const;
  void ReadRegistry(int printerDpi);
  void ReadFile(const std::string& layoutFile);

  std::vector<LayoutShape> m_lines;
  std::vector<LayoutText> m_texts;
  std::vector<LayoutText> m_sysVars;
  std::vector<LayoutBitmap> m_bitmaps;
  std::vector<LevelStyle> m_levels;
  LayoutArea m_area;
  tqv::com::ComPtr<ILanguageServer> m_textServer;
  int m_resolution = 600;
  EnvironmentValues m_environment;
  int m_groupCount = 0;
  std::vector<LayoutShape> m_rects;
  bool m_fileRead = false;
  bool m_hasArea = false;
};

}  // namespace inkwell
