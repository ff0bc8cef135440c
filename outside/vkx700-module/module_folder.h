#pragma once
// The folder of an installed relay parameter module: the module database
// (<name>.prd), the template files of new instances (<name>.dat, .opt,
// .plc) and the empty template library ("template\Contains").
#include <string>

#include "outside/paramdb/prd_model.h"

namespace tqv::module {

// Text of the template value file: a heading, then one line per parameter
// with a value (labels have none): id, TAB and the four setting group
// values. Tool values (.dat) hold the defaults, terminal values (.plc) are
// empty until the terminal has been read.
std::string TemplateValues(const prd::Model& model, const std::string& name, bool terminalValues);
// Text of the template option file: a heading and one line per option flag.
std::string TemplateOptions(const prd::Model& model, const std::string& name);

// Writes every file of the module folder (folder in either path form, made
// when missing). Files are replaced whole. Throws std::runtime_error.
void WriteModuleFolder(const prd::Model& model, const std::string& name, const std::string& folder);

// A large model for benchmarks: `parameters` parameters in leaves of 50.
prd::Model MakeSyntheticModel(int parameters);

}  // namespace tqv::module
