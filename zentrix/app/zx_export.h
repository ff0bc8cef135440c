#pragma once
// Value exports of a disturbance window: the samples the window shows (from
// first, width samples, every one) of its visible signals, as an ASCII
// value file (by value or by signal, with chosen separators, raw or
// physical values, optionally names) or as a DADiSP text dataset; and the
// export options dialog kept in zentrix.ini. Files are written beside
// their target and renamed in, whole or not at all.
#include <string>
#include <string_view>

#include "outside/dialogkit/dm.h"

// The separator of a choice: 0 "?", 1 tab, 2 blank, 3 ";", 4 new line,
// 5 the first character of the typed text ("?" without one).
char ZXexportSeparator(int choice, std::string_view typed);

long DistWinAsciiSaveFile(int n, std::string_view fileName, std::string_view folder, int rowChoice, int valueChoice,
                          std::string_view rowText, std::string_view valueText);
long DistWinSaveDadisp(int n, std::string_view fileName, std::string_view folder);
long DistWinInitSaveOptions(DM_ID includeNames, DM_ID rawButton, DM_ID primaryButton, DM_ID byValueButton,
                            DM_ID bySignalButton);
long DistWinStoreOptions(DM_ID includeNames, DM_ID rawButton, DM_ID byValueButton, int rowChoice, int valueChoice);
long DistWinPresentSampleFreq(int n, DM_ID object);

// The DADiSP dataset name of a file name: a point among its last four
// characters becomes "_".
std::string ZXdadispName(std::string name);
