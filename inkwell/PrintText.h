#pragma once
// The texts of printed parameter lists: the column header, the spacer line
// and the parameter line of a parameter info string, the enumeration lookup
// and the ten header lines of the print file. Texts are Windows-1252; the
// table lines are fields each ended by a TAB.
#include <string>
#include <string_view>

#include "inkwell/HeaderInfo.h"
#include "inkwell/PrinterSettings.h"
#include "outside/langserver/language_server.h"

namespace inkwell {

// What a walk prints and where its texts come from.
struct PrintOptions {
  PrintChoices choices;
  ILanguageServer* texts = nullptr;  // may be null: texts are then empty
  EnvironmentValues environment;  // the header values of the job (the environment file when it began)
};

std::string BuildColumnHeader(const PrintOptions& options, bool perGroup);
std::string BuildSpacerLine(const PrintOptions& options);

// The text of an enumeration pair whose key equals value exactly, else value.
// Pairs are key "=" text, each ended by a TAB; a last pair without its TAB
// ends at the field's end.
std::string LookupEnumText(std::string_view enumeration, const std::string& value);

// Whether field 5 (from 0) of the info string is "Lbl" in any letter case.
bool IsLabelParameter(std::string_view info);

// The parameter line of a parameter info string (newline-ended fields);
// false for an empty string.
bool BuildParameterLine(const PrintOptions& options, bool perGroup, std::string_view info, std::string& line);

// The ten header lines of the print file, each "text:\tvalue\n".
std::string BuildFileHeader(const PrintOptions& options);

}  // namespace inkwell
