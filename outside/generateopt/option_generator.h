#pragma once
// The option file generator's work without COM: a new option file text from
// an option file text and a terminal options (".opf") text; the forms are
// described in generate_opt_file.idl.
#include <string>
#include <string_view>

namespace tqv::generateopt {

// True with the new option file in out (CR LF line ends); false with the
// reason in error and out untouched.
bool GenerateOptionText(std::string_view optionFile, std::string_view opf, std::string* out, std::string* error);

// Reads folder + optionFile and opfFolder + opfFile, writes folder + "New_" +
// optionFile whole (beside it, then renamed). False with the reason.
bool GenerateOptionFile(const std::string& folder, const std::string& optionFile, const std::string& opfFolder,
                        const std::string& opfFile, std::string* error);

}  // namespace tqv::generateopt
