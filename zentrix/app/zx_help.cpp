// The help browser.
#include "zentrix/app/zx_help.h"

#include <cstdio>
#include <vector>

#include "platform/fs/path.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_settings.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_text.h"

namespace {

constexpr size_t kFirstLineSize = 120;  // first lines and numbered lines: at most 119 characters
constexpr size_t kItemLineSize = 100;   // index items and listed lines: at most 99 characters
constexpr size_t kMaxText = 99998;      // bytes of a text topic shown
constexpr char kMainIndex[] = "zxhelp";

struct Browser {
  DM_ID listGroup = 0, list = 0, textGroup = 0, text = 0;
  ZXpath shown;
  bool hasShown = false;
};

Browser& State() {
  static Browser b;
  return b;
}

std::string HelpFolder(bool selecting) {
  std::string folder;
  ZXiniGet("HELP_DIR", folder, selecting ? std::string(".\\") : ZXdirStart());
  return folder;
}

// The help file of a topic: its extension (if any) replaced by the help
// extension, in the help folder. Topics come from index files and are
// plain names: one with a folder part or ".." names no help file.
bool HelpFile(std::string topic, bool selecting, ZXpath& out) {
  while (!topic.empty() && topic.front() == ' ') topic.erase(topic.begin());
  while (!topic.empty() && topic.back() == ' ') topic.pop_back();
  if (topic.empty() || topic.find_first_of("\\/:") != std::string::npos || topic.find("..") != std::string::npos)
    return false;
  ZXextSet(topic, ZXtext("StFileExt"));
  ZXpathMake(out, topic, HelpFolder(selecting), 0);
  return true;
}

// A help file that cannot be read is said in a box (an operator message
// naming it), so the person sees why the browser shows nothing; the
// browser stays as it was.
void SayUnreadable(const ZXpath& file) {
  ZXmsgBoxText("StOpMessage", ZXformatText(ZXtext("StNoHelpFile"), {ZXpathFull(file)}), 1);
}

bool ReadLines(const ZXpath& file, size_t size, std::vector<std::string>& lines) {
  std::FILE* f = ZXpathOpen(file, "r");
  if (f == nullptr) {
    SayUnreadable(file);
    return false;
  }
  std::string line;
  while (ZXlineRead(line, size, f)) lines.push_back(line);
  std::fclose(f);
  return true;
}

// The items of an index file: text after the first "," of each line with a
// "," and no "#".
bool IndexItems(const ZXpath& file, std::vector<DM_ContentItem>& items) {
  std::vector<std::string> lines;
  if (!ReadLines(file, kItemLineSize, lines)) return false;
  for (const auto& l : lines) {
    size_t comma = l.find(',');
    if (comma == std::string::npos || l.find('#') != std::string::npos) continue;
    items.push_back({l.substr(comma + 1), false});
  }
  return true;
}

// The topic named by the n-th line without "#" of an index file.
bool TopicOfItem(const ZXpath& index, int item, std::string& topic) {
  std::string line;
  if (ZXfileFindLine(index, item, line, kFirstLineSize, "#") != 0) return false;
  topic = line.substr(0, line.find(','));
  return true;
}

bool Show(const ZXpath& file) {
  Browser& b = State();
  std::FILE* f = ZXpathOpen(file, "rb");
  if (f == nullptr) {
    SayUnreadable(file);
    return false;
  }
  std::string first;
  ZXlineRead(first, kFirstLineSize, f);
  bool index = first.find('#') != std::string::npos;
  std::string text;
  if (!index) {
    std::rewind(f);
    text.resize(kMaxText);
    text.resize(std::fread(text.data(), 1, kMaxText, f));
  }
  std::fclose(f);
  if (index) {
    std::vector<DM_ContentItem> items;
    if (!IndexItems(file, items)) return false;
    ZXkitSetBool(b.textGroup, DM_Attr::visible, false);
    DM_SetContent(b.list, items);
    ZXkitSetBool(b.listGroup, DM_Attr::visible, true);
  } else {
    ZXkitSetBool(b.listGroup, DM_Attr::visible, false);
    ZXkitSetText(b.text, DM_Attr::content, text);
    ZXkitSetBool(b.textGroup, DM_Attr::visible, true);
  }
  b.shown = file;
  b.hasShown = true;
  return true;
}

}  // namespace

int ZXhelpInitiate(const std::string& topic, DM_ID listGroup, DM_ID list, DM_ID textGroup, DM_ID text) {
  Browser& b = State();
  b.listGroup = listGroup;
  b.list = list;
  b.textGroup = textGroup;
  b.text = text;
  ZXpath file;
  return HelpFile(topic, false, file) && Show(file) ? 1 : 0;
}

int ZXhelpSelect(int item) {
  Browser& b = State();
  std::string topic;
  ZXpath file;
  if (!b.hasShown || !TopicOfItem(b.shown, item, topic)) return 0;
  return HelpFile(topic, true, file) && Show(file) ? 1 : 0;
}

int ZXhelpShowItems(DM_ID list) {
  std::vector<DM_ContentItem> items;
  ZXpath index;
  if (!HelpFile(kMainIndex, false, index) || !IndexItems(index, items)) return 0;
  DM_SetContent(list, items);
  return 1;
}

int ZXhelpShowText(int item, DM_ID list) {
  std::string topic;
  ZXpath index, file;
  if (!HelpFile(kMainIndex, false, index) || !TopicOfItem(index, item, topic)) return 0;
  std::vector<std::string> lines;
  if (!HelpFile(topic, true, file) || !ReadLines(file, kItemLineSize, lines)) return 0;
  std::vector<DM_ContentItem> items;
  items.reserve(lines.size());
  for (auto& l : lines) items.push_back({std::move(l), false});
  DM_SetContent(list, items);
  return 1;
}

void ZXhelpReset() { State() = Browser{}; }
