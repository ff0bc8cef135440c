/*
 * Builds the path of a language's help file from InstanceDir, starts the HTML Help viewer on it,
 * and words the failure box.
 */
#include "Qmtclient/ClientHelp.h"

#include "Qmtclient/ClientBasics.h"
#include "common/Reg.h"
#include "platform/base/error_text.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/ui/help.h"

namespace qmt {

namespace {


// An empty code also fails, so it falls back to "en".
bool IsPlainCode(const std::string& code) {
  if (code.empty()) return false;
  for (char c : code) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

long ClientHelpFile(const std::string& language, std::string* file) {
  CReg base;
  LONG rc = base.Open(kBaseKey);
  std::string folder;
  if (rc == 0) rc = base.QueryString(folder, "InstanceDir");
  if (rc != 0) return rc;
  // A separator is added only when missing; an empty folder leaves a bare file name.
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += "\\";
  const std::string own = folder + "QMT_help_" + (IsPlainCode(language) ? language : "en") + ".chm";
  *file = tqv::fs::Exists(own) ? own : folder + "QMT_help_en.chm";
  return 0;
}

bool StartClientHelp(HWND owner, const std::string& file) {
  return HtmlHelpA(owner, file.c_str(), HH_DISPLAY_TOC, 0) != nullptr;
}

std::string HelpFailureText(DWORD error) {
  const std::string why = tqv::base::SystemMessageText(error);
  return why.empty() ? "Failed to start help." : "Failed to start help.\n" + why;
}

}  // namespace qmt
