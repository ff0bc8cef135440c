// Comment and header windows.
#include "zentrix/app/zx_comment.h"

#include <array>
#include <cstring>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/memory/hglobal.h"
#include "platform/session/clipboard.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/records/zx_header_text.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_text.h"
#include "zentrix/records/zx_types.h"

namespace {

// DistWinComment adds an entry only while fewer than this many slots are used.
constexpr size_t kRegistry = 4;
// Window titles are cut to this many characters before they are set.
constexpr size_t kTitle = 300;
// DistWinIncHeader pastes at most this many bytes of the header file.
constexpr size_t kInsertBuffer = 9999;

// One registered comment window: the window and its edit object, the comment file, and the window
// number it was opened for; Save and DistWinQueryComment read these.
struct Entry {
  DM_ID window = 0;
  DM_ID edit = 0;
  std::string file;
  int n = 0;
};

// Shared by every function here through S(); used counts the filled slots of entries, and Load
// records lastEdit and lastFile.
struct CommentState {
  std::array<Entry, kRegistry> entries;
  size_t used = 0;
  DM_ID lastEdit = 0;
  std::string lastFile;
};

CommentState& S() {
  static CommentState state;
  return state;
}

DM_ID Id(const char* path) { return DM_PathToID(0, path); }

std::string TextOf(const std::string& bytes) { return std::string(ZXstrUpToZero(bytes)); }

// Linear search of the used slots by edit object; nullptr when none matches.
Entry* EntryOf(DM_ID edit) {
  CommentState& s = S();
  for (size_t i = 0; i < s.used; ++i)
    if (s.entries[i].edit == edit) return &s.entries[i];
  return nullptr;
}

void Load(DM_ID window, DM_ID edit, const char* titleObject, const std::string& file, bool editable) {
  std::string title = ZXtext(titleObject);
  if (title.size() > kTitle) title.resize(kTitle);
  ZXkitSetText(window, DM_Attr::title, title);
  std::string bytes;
  // When the file cannot be read, the edit keeps its earlier content and sensitivity, yet the
  // window is still shown and lastEdit and lastFile are updated.
  if (ZXreadFile(file, bytes, ZX_TEXT_FILE_BOUND)) {
    ZXkitSetText(edit, DM_Attr::content, TextOf(bytes));
    ZXkitSetBool(edit, DM_Attr::sensitive, editable);
  }
  S().lastEdit = edit;
  S().lastFile = file;
  ZXkitSetBool(window, DM_Attr::visible, true);
}

// HEADER.TMP of the set in the current folder; empty when it cannot be written.
std::string HeaderFile(int n) {
  std::string name;
  // A failed write gives an empty name, which the callers take as failure; an empty name after
  // success means the default HEADER.TMP.
  if (ZXsetWriteHeader(n, name) != ZX_OK) return {};
  return name.empty() ? std::string("HEADER.TMP") : name;
}

// The text followed by one zero byte, as comment files hold it (reading
// stops at that byte, so the text loads again unchanged).
bool Save(const Entry& e) {
  std::string text = ZXkitGetText(e.edit, DM_Attr::content);
  text.push_back('\0');
  return tqv::fs::WriteNamedOutput(e.file, text);
}

}  // namespace

long DistWinComment(int n) {
  std::string dir, name;
  if (ZXsetGetHeaderPath(n, 1, dir, name) != ZX_OK || name.empty()) return 0;
  ZXpath path;
  ZXpathMake(path, name, dir, 0);
  const std::string file = ZXpathFull(path);
  // A recording without comment gets an empty one.
  if (!ZXpathExists(path) && !tqv::fs::WriteNamedOutput(file, "")) return 0;
  DM_ID window = Id("WiComment"), edit = Id("WiComment.EdEdit");
  Load(window, edit, "StComment", file, true);
  CommentState& s = S();
  // Reopening updates the matching entry instead of adding one; when none matches and every slot
  // is used, nothing is registered, but the window is still shown and 1 returned.
  if (Entry* e = EntryOf(edit)) {
    e->file = file;
    e->n = n;
  } else if (s.used < kRegistry) {
    s.entries[s.used++] = Entry{window, edit, file, n};
  }
  return 1;
}

long DistWinSaveComment() {
  const Entry* e = EntryOf(Id("WiComment.EdEdit"));
  if (e != nullptr) Save(*e);
  return 1;
}

long DistWinQueryComment(int n) {
  const Entry* e = EntryOf(Id("WiComment.EdEdit"));
  // Nothing to ask when no comment is registered, it belongs to another window number, or its
  // window is hidden.
  if (e == nullptr || e->n != n || !ZXkitGetBool(e->window, DM_Attr::visible)) return 1;
  // A file there that cannot be read (larger than a comment can be, no
  // regular file) was never shown: nothing is asked, nothing written over it.
  std::string bytes;
  bool none = false;
  // A missing file (none set) leaves bytes empty, so any typed text counts as a change and is
  // offered for saving.
  if (!ZXreadFile(e->file, bytes, ZX_TEXT_FILE_BOUND, &none) && !none) return 1;
  if (ZXkitGetText(e->edit, DM_Attr::content) == TextOf(bytes)) return 1;
  const std::string question = ZXformatText(ZXtext("StSaveChanges"), {tqv::fs::FileNameOf(e->file)});
  // Only a Yes answer writes; any other answer leaves the file as it was.
  if (ZXmsgBoxText("StOpMessage", question, 3) == IDYES) Save(*e);
  return 1;
}

long DistWinHeader(int n) {
  const std::string file = HeaderFile(n);
  if (file.empty()) return 0;
  Load(Id("WiEdit"), Id("WiEdit.EdEdit"), "StHeader", file, true);
  return 1;
}

long DistWinIncHeader(int n) {
  const std::string file = HeaderFile(n);
  std::string bytes;
  if (file.empty() || !ZXreadFile(file, bytes, ZX_TEXT_FILE_BOUND)) return 0;
  // Cut to kInsertBuffer first, then at the first zero byte, so the pasted text is the shorter of
  // the two.
  if (bytes.size() > kInsertBuffer) bytes.resize(kInsertBuffer);
  bytes = TextOf(bytes);
  DM_ToolkitData window, edit;
  DM_GetToolkitData(Id("WiComment"), DM_ToolkitItem::Window, &window);
  DM_GetToolkitData(Id("WiComment.EdEdit"), DM_ToolkitItem::Window, &edit);
  // The extra byte carries the terminating zero that CF_TEXT text needs.
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes.size() + 1);
  if (mem == nullptr) return 0;
  std::memcpy(GlobalLock(mem), bytes.c_str(), bytes.size() + 1);
  GlobalUnlock(mem);
  if (!OpenClipboard(window.hwnd)) {
    GlobalFree(mem);
    return 0;
  }
  EmptyClipboard();
  // After a successful SetClipboardData the clipboard owns mem, so it is not freed here.
  SetClipboardData(CF_TEXT, mem);
  CloseClipboard();
  // The comment takes the text at its caret, replacing a selection.
  if (edit.hwnd) SendMessageA(edit.hwnd, WM_PASTE, 0, 0);
  return 1;
}

std::string ZXcommentFile() {
  const Entry* e = EntryOf(Id("WiComment.EdEdit"));
  return e ? e->file : std::string();
}

// Clears the registry and the last loaded edit and file in one assignment.
void ZXcommentReset() { S() = CommentState{}; }
