#pragma once
// CDifferenceList (template 249, menu 248): the compare of the tool's stored
// values with those read from the terminal, as the module hands it over in
// the stream "cmp" of a compound file (or of a storage given with
// SetStorage). One row per differing parameter under header rows, the
// count in the status bar; File Save writes the rows as text (columns joined
// by ";"), File Print prints them, Help opens the client's help.
//
// The stream text is written to a text file beside the compound file (its
// name with the extension ".cmp") and read back from there; DeleteFiles,
// called by the owner after the dialog closed, removes both files.
#include <string>
#include <string_view>
#include <vector>

#include "Qmtclient/ClientDialog.h"
#include "Qmtclient/QMTLanguage.h"
#include "Qmtclient/StatusBar.h"
#include "platform/storage/storage_interfaces.h"

namespace qmt {

// One row of the list: columns 0 to 4.
struct DifferenceRow {
  std::string columns[5];
};

// The rows of a compare text (lines separated by LF or CR LF): a header
// line (no TAB) gives a blank row and a row with the header in columns 0
// and 1, unless it equals the current header; a difference line (at least
// three TABs: field 1, 2, 3 and the rest as field 4) gives one row; other
// lines give nothing. Returns the number of difference rows.
int FillDifferenceRows(std::string_view text, std::vector<DifferenceRow>* rows);
// The saved form: one line per row, columns joined by ";", CR LF after each.
std::string DifferenceRowsText(const std::vector<DifferenceRow>& rows);
// The text of a "cmp" stream: the count of bytes, then UTF-16LE text with
// its terminator, as 8-bit text. False when the count claims more bytes than
// the stream holds or the stream cannot be read.
bool ReadCompareStream(IStream* stream, std::string* text);

class CDifferenceList : public CClientDialog {
 public:
  static constexpr int IDD = 249;
  static constexpr int IDR_MENU = 248;
  static constexpr int IDC_LIST = 229;
  static constexpr UINT ID_FILE_SAVE = 32796;
  static constexpr UINT ID_FILE_EXIT = 32798;
  static constexpr UINT ID_FILE_PRINT = 32800;
  static constexpr UINT ID_HELP_CONTENTS = 32802;

  explicit CDifferenceList(HWND parent);
  ~CDifferenceList() override;
  static const DialogTemplate& Template();

  // Copies the whole given storage into a new storage in memory, which is
  // read in place of the compound file.
  HRESULT SetStorage(IStorage* storage);
  // The language whose help file Help opens.
  void SetHelpLanguage(const std::string& language) { m_helpLanguage = language; }
  // Deletes the compound file and the text file (missing ones are no error).
  void DeleteFiles();

  // The compound file that holds the "cmp" stream; set before showing.
  std::string m_compoundFile;

  // What the dialog shows (also for its readers).
  const std::vector<DifferenceRow>& Rows() const { return m_rows; }
  int Differences() const { return m_differences; }
  CStatusBar& StatusBar() { return m_statusBar; }

  void OnFileSave();
  void OnFilePrint();
  void OnHelpContentsandindex();

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) override;

 private:
  // The text file's name: the compound file's with the extension ".cmp".
  std::string TextFileName() const;
  HRESULT LoadCompareFile(std::string* text);
  void FillList(const std::string& text);
  void Layout();
  std::string Text(long number) const;
  // Writes the heading of a page at the printer's positions.
  void PrintHeading(HDC dc) const;

  CQMTLanguage m_translator;
  int m_resizeCount = 0;
  CStatusBar m_statusBar;
  IStorage* m_pRootStorage = nullptr;
  std::vector<DifferenceRow> m_rows;
  int m_differences = 0;
  std::string m_helpLanguage = "en";
};

}  // namespace qmt
