/*
 * Fills the print and header dialog text tables from fixed rows, and applies a table to an open
 * dialog by asking the language server for each text.
 */
#include "inkwell/DialogTexts.h"

#include "inkwell/ServerText.h"

namespace inkwell {
namespace {

// Clearing the table first zeroes every row past the copied ones, so the row after the last has
// text 0 and ends the table; N below 30 keeps at least one such row.
template <size_t N>
void Fill(DialogTextTable& table, const DialogTextEntry (&rows)[N]) {
  static_assert(N < 30, "a table keeps a row for its end");
  table = {};
  for (size_t i = 0; i < N; ++i) table[i] = rows[i];
}

}  // namespace

void FillPrintDialogTexts(DialogTextTable& table) {
  // The row with -1 is Properties, which only the print dialog has, so the setup dialog's column
  // skips it.
  static const DialogTextEntry rows[] = {
      {1075, 1075, 2301}, {1093, 1093, 2302}, {1095, 1095, 2303}, {1094, 1094, 2304}, {1097, 1097, 2305},
      {1096, 1096, 2306}, {232, 222, 2307},   {-1, 1025, 2308},   {1072, 1072, 2309}, {1059, 1056, 2310},
      {1060, 1057, 2311}, {1073, 1073, 2312}, {1092, 1092, 2313}, {1041, 1041, 2314}, {233, 202, 2315},
      {234, 201, 2316},   {235, 205, 2317},   {236, 207, 2318},   {237, 208, 2319},   {218, 218, 2320},
      {239, 219, 2321},   {240, 221, 2322},   {1, 1, 2323},       {2, 2, 2324},       {248, 248, 2325},
      {245, 245, 2326},   {249, 249, 2327}};
  Fill(table, rows);
}

void FillHeaderDialogTexts(DialogTextTable& table) {
  static const DialogTextEntry rows[] = {
      {242, 0, 2341}, {209, 0, 2342}, {243, 0, 2343}, {210, 0, 2344}, {220, 0, 2345}, {221, 0, 2346}, {222, 0, 2347},
      {223, 0, 2348}, {225, 0, 2349}, {226, 0, 2350}, {227, 0, 2351}, {228, 0, 2352}, {229, 0, 2353}, {230, 0, 2354},
      {231, 0, 2355}, {1, 0, 2323},   {2, 0, 2324},   {242, 0, 2341}, {243, 0, 2343}};
  Fill(table, rows);
}

void LocaliseDialog(HWND dialog, ILanguageServer* server, long captionText, const DialogTextTable& table, int column) {
  if (!server) return;
  SetWindowTextA(dialog, ServerText(server, captionText).c_str());
  for (const DialogTextEntry& e : table) {
    if (e.text == 0) break;
    const LONG control = column == 0 ? e.control : e.control2;
    if (control == -1) continue;
    SetDlgItemTextA(dialog, control, ServerText(server, e.text).c_str());
  }
}

}  // namespace inkwell
