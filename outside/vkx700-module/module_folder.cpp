/*
 * Builds the installed folder of a relay parameter module from a prd::Model. WriteModuleFolder
 * checks the model with prd::Validate, creates the folder and any missing parents, and writes the
 * module database. It then writes the tool and terminal value templates and the option template,
 * and finally an empty compound-file template library under "template". TemplateValues and
 * TemplateOptions compose their text in UTF-8, and WriteText converts it to the ANSI code page and
 * writes it atomically. MakeSyntheticModel builds a model of any requested size from the same prd
 * types.
 */
#include "outside/vkx700-module/module_folder.h"

#include <stdexcept>

#include "outside/paramdb/prd_file.h"
#include "platform/base/win_errors.h"
#include "platform/com/com_ptr.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/storage/storage_interfaces.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"

namespace tqv::module {
namespace {

// Creates the parents before the folder itself. An existing file at the path is an error, and
// ERROR_ALREADY_EXISTS is accepted because the folder may appear between the Exists check and the
// create.
void EnsureFolder(const std::string& folder) {
  if (tqv::fs::Exists(folder)) {
    if (!tqv::fs::IsFolder(folder)) throw std::runtime_error(folder + " is a file, not a folder");
    return;
  }
  std::string parent = fs::ParentOf(folder);
  // Recursion stops at an empty parent, at a parent that ParentOf returns unchanged, or at a drive
  // name ending in ':' such as "C:". None of these can be created.
  if (!parent.empty() && parent != folder && parent.back() != ':') EnsureFolder(parent);
  if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    throw std::runtime_error(text::Format("cannot create %s (error %u)", folder.c_str(), unsigned(GetLastError())));
}

// The UTF-8 text is converted to the ANSI code page before it is written. WriteFileAtomic replaces
// the whole file, and a failure throws with the Windows error code.
void WriteText(const std::string& path, const std::string& utf8) {
  if (!fs::WriteFileAtomic(path, text::Utf8ToAnsi(utf8)))
    throw std::runtime_error(text::Format("cannot write %s (error %u)", path.c_str(), unsigned(GetLastError())));
}

// STGM_CREATE replaces any existing file. Each step runs only when the previous one succeeded, so
// the first failing HRESULT is the one reported.
void WriteEmptyLibrary(const std::string& path) {
  com::ComPtr<IStorage> root;
  HRESULT hr = StgCreateDocfile(text::AnsiToWide(path).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                root.Put());
  com::ComPtr<IStream> list;
  if (SUCCEEDED(hr)) hr = root->CreateStream(u"Contains", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, list.Put());
  const unsigned char noText[4] = {0, 0, 0, 0};  // a text stream holding no template id
  if (SUCCEEDED(hr)) hr = list->Write(noText, sizeof noText, nullptr);
  // Releases the stream so that only the root storage is still open when it is committed.
  list = nullptr;
  if (SUCCEEDED(hr)) hr = root->Commit(0);
  if (FAILED(hr)) throw std::runtime_error(text::Format("cannot create the template library %s (0x%08X)", path.c_str(), unsigned(hr)));
}

}  // namespace

// Skips parameters with no rows and those whose first row is "LBL" in any case. Each line repeats
// one value four times, once per setting group: parIdx 100000 with default "10" gives
// "100000\t10\t10\t10\t10", and in terminal mode it gives "100000\t\t\t\t".
std::string TemplateValues(const prd::Model& model, const std::string& name, bool terminalValues) {
  std::string out = "[" + name + " " + model.Terminal(prd::kPrdVersion) + (terminalValues ? " terminal values]" : " values]") + "\r\n";
  for (const auto& p : model.parameters) {
    if (p.rows.empty() || text::EqualsNoCase(p.rows[0].type, "LBL")) continue;
    std::string v = terminalValues ? std::string() : p.rows[0].defaultValue;
    out += std::to_string(p.parIdx) + "\t" + v + "\t" + v + "\t" + v + "\t" + v + "\r\n";
  }
  return out;
}

// The ';' line is a comment line and holds no tab, so readers that split on tabs skip it along
// with the heading.
std::string TemplateOptions(const prd::Model& model, const std::string& name) {
  std::string out = "[" + name + " " + model.Terminal(prd::kPrdVersion) + " options]\r\n";
  out += "; option flags: id, group, value\r\n";
  for (const auto& f : model.optionFlags) out += std::to_string(f.id) + "\t" + f.group + "\t" + f.value + "\r\n";
  return out;
}

// Validation runs before anything is written, so an inconsistent model leaves the disk untouched
// and only its first fault is reported. A later throw leaves the files already written in place.
void WriteModuleFolder(const prd::Model& model, const std::string& name, const std::string& folder) {
  auto faults = prd::Validate(model);
  if (!faults.empty()) throw std::runtime_error("the model is inconsistent: " + faults.front());
  EnsureFolder(folder);
  prd::WritePrd(model, fs::Join(folder, name + ".prd"));
  WriteText(fs::Join(folder, name + ".dat"), TemplateValues(model, name, false));
  WriteText(fs::Join(folder, name + ".plc"), TemplateValues(model, name, true));
  WriteText(fs::Join(folder, name + ".opt"), TemplateOptions(model, name));
  std::string library = fs::Join(folder, "template");
  EnsureFolder(library);
  WriteEmptyLibrary(fs::Join(library, "Contains"));
}

// Fills leaves of 50 parameters and starts a new top element every 10 leaves. Top and leaf element
// ids come from one counter, so with 1000 parameters (20 leaves) the tops are 1 and 12, and the
// leaves are 2–11 and 13–22.
prd::Model MakeSyntheticModel(int parameters) {
  prd::Model m;
  m.terminal = {{prd::kPrdTerminalType, "SYNTH"}, {prd::kPrdVersion, "1.0"}, {prd::kPrdVectorSupport, "-1"},
                {prd::kPrdSettingGroups, "4"},    {prd::kPrdOptionsUsed, "1"}, {prd::kPrdLanguage, "en"}};
  m.languages = {{"en", "English"}};
  m.optionFlags = {{1, "BASIC", "", "BASIC", "1"}, {10, "OPT_A", "O010", "PROT", "1"}};
  m.virtualFlags = {{50, "ANY", "10"}};
  m.switchGroups = {{"OFFON", {{"0", "Off"}, {"1", "On"}}}};
  m.saveTypes = {{"E", "WSE", "1"}, {"B", "WSB", "2"}};
  for (int i = 1; i <= 4; ++i) m.codes.push_back({text::Format("SG%d", i), text::Format("G%03d", i)});
  for (const char* c : {"G010", "L001", "L002", "L000", "I001", "I002"}) m.codes.push_back({c, c});
  const int perLeaf = 50, leavesPerTop = 10;
  // Ceiling division: 120 parameters give (120+49)/50 = 3 leaves, and zero parameters give no
  // elements at all.
  int leaves = (parameters + perLeaf - 1) / perLeaf;
  long nextElement = 1;
  long top = 0;
  for (int leaf = 0; leaf < leaves; ++leaf) {
    if (leaf % leavesPerTop == 0) {
      top = nextElement++;
      // Odd top ids carry "A" and even ones "B". Parameters below odd tops get groupKind "A" to
      // match, and tops whose id divides by 3 name option flag 10.
      m.elements.push_back({top, text::Format("Function %ld", top), -1, top, (top % 2) ? "A" : "B",
                            text::Format("FB%ld", top), (top % 3 == 0) ? "10" : ""});
    }
    long id = nextElement++;
    m.elements.push_back({id, text::Format("Block %ld", id), top, id, (top % 2) ? "A" : "B", "", ""});
    // Stops at the requested total, so the last leaf may be partial: 120 parameters leave 20 in
    // the third leaf.
    for (int k = 0; k < perLeaf && int(m.parameters.size()) < parameters; ++k) {
      prd::Parameter p;
      // parIdx, address and sortOrder all follow the running parameter count, so each is unique;
      // the first parameter is 100000 with address "S100000".
      p.parIdx = 100000 + long(m.parameters.size());
      p.element = id;
      p.groupKind = (top % 2) ? "A" : "";
      p.address = "S" + std::to_string(p.parIdx);
      p.sortOrder = long(m.parameters.size());
      prd::DefinitionRow r;
      r.name = text::Format("Parameter %ld", p.parIdx);
      r.description = "Synthetic parameter";
      // Cycles by position in the leaf through INT, RE, STR and an INT bound to the OFFON switch,
      // so every leaf starts with an INT whose default is "10".
      switch (k % 4) {
        case 0: r.type = "INT", r.range = "0 - 1000", r.step = "1", r.defaultValue = "10", p.typeCode = "1"; break;
        case 1: r.type = "RE", r.range = "0.01 - 100", r.step = "0.01", r.defaultValue = "1.00", r.unit = "s", p.typeCode = "2"; break;
        case 2: r.type = "STR", r.range = "0 - 16", r.defaultValue = "text", p.typeCode = "3"; break;
        default: r.type = "INT", r.range = "0 - 1", r.step = "1", r.defaultValue = "0", r.switchGroup = "OFFON", p.typeCode = "4"; break;
      }
      p.rows.push_back(r);
      m.parameters.push_back(std::move(p));
    }
  }
  return m;
}

}  // namespace tqv::module
