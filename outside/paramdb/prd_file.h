#pragma once
// Reading and writing module database files (".prd", see prd_model.h).
#include <string>
#include <vector>

#include "outside/paramdb/prd_model.h"

namespace tqv::prd {

// The faults of a model that would make answers inconsistent (duplicate ids,
// parents or elements that do not exist, parameters outside leaf elements,
// conditions naming unknown parameters, unknown switch groups ...); empty
// when it is sound.
std::vector<std::string> Validate(const Model& model);

// Writes the model as a new database file at path (either form): it is built
// beside the target and renamed over it, so readers see the old file or the
// new one whole. Throws tqv::sql::SqlError or std::runtime_error.
void WritePrd(const Model& model, const std::string& path);

// Reads a database file. Throws tqv::sql::SqlError when it cannot be read.
Model ReadPrd(const std::string& path);

}  // namespace tqv::prd
