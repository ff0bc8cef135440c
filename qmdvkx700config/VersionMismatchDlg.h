#pragma once
// CVersionMismatchDlg: shown when a compressed instance of another module or
// terminal version is unpacked. It merges the packed tool and terminal
// values into the target instance's files key by key (the packed value of
// every parameter both know is kept), lists the new and the removed
// parameters in two reports that the user can open in a text viewer, and
// writes the merged files into the instance on OK.
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/storage_interfaces.h"
#include "platform/ui/ui.h"

struct IDispatch;

namespace qmd {

class CVersionMismatchDlg {
 public:
  static constexpr int kDialogId = 103;
  static constexpr int kShowButton = 204;
  static constexpr const char* kToolReportName = "QmtValues.txt";
  static constexpr const char* kTerminalReportName = "TerminalValues.txt";
  static constexpr const char* kToolWorkName = "TempFile";
  static constexpr const char* kTerminalWorkName = "TempFilePlc";

  CVersionMismatchDlg();
  ~CVersionMismatchDlg();
  CVersionMismatchDlg(const CVersionMismatchDlg&) = delete;
  CVersionMismatchDlg& operator=(const CVersionMismatchDlg&) = delete;

  // Keeps a reference to the open compressed instance.
  void SetStorage(IStorage* storage);
  // Target instance folder + "\" + instance id.
  void SetInstanceBase(const std::string& base) { m_instanceBase = base; }
  // Keeps a reference to the resource text server; E_POINTER for none.
  HRESULT SetLanguageServer(IDispatch* server);
  // Folder of the reports and merge work files (either path form); empty:
  // the current folder.
  void SetWorkFolder(const std::string& folder) { m_workFolder = folder; }
  // Modal; the id of the button that ended it (1 OK, 2 Cancel).
  INT_PTR Run(HWND parent);

  const std::string& ToolValueReport() const { return m_toolReport; }
  const std::string& TerminalValueReport() const { return m_terminalReport; }

  // The merge of one value file: the target file's text and the packed text
  // give the merged text (CR LF line ends) and the lines listed as new and
  // as removed.
  struct MergeResult {
    std::string merged;
    std::vector<std::string> added;
    std::vector<std::string> removed;
  };
  static MergeResult MergeValueTexts(std::string_view target, std::string_view packed);

  // The program that shows a report: TQV_TEXT_VIEWER when set, else
  // "notepad.exe". It gets the report's path as its one argument.
  static std::string ViewerProgram();

 private:
  static INT_PTR DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void OnInit(HWND hwnd);
  void OnShow(HWND hwnd);
  void OnOK(HWND hwnd);
  HRESULT Prepare();
  // Merges packed into targetPath, writes the report; the work file's path,
  // empty when a file error stopped it.
  std::string Merge(const std::string& targetPath, const std::string& packed, const std::string& reportPath,
                    const char* workName);
  std::string ReportText(const MergeResult& result) const;
  void OpenReport(HWND dialog, const std::string& path);
  std::string InFolder(const char* name) const;

  IDispatch* m_languageServer = nullptr;
  IStorage* m_storage = nullptr;
  std::string m_mergedTool;
  std::string m_mergedTerminal;
  std::string m_instanceBase;
  std::string m_toolReport;
  std::string m_terminalReport;
  bool m_shown = false;
  std::string m_workFolder;
};

}  // namespace qmd
