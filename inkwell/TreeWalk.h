#pragma once
// The walks over a parameter storage tree: element by element in the order
// the tree gives, every element title and every parameter made a line.
// The page walk hands its lines to a print document; the file walk writes
// them, indented with TABs, into the print file's text.
//
// An element is a storage with the streams "Contains" (child ids, each
// ended by a newline) and "Info" (title, level word "TERM_LEVEL",
// "SUB_LEVEL" or "PAR_LEVEL", group code; "A" marks per-group values); the
// children of a "PAR_LEVEL" element are parameter streams. Every stream is a
// persisted string, taken in Windows-1252.
//
// Failures carry COM error information: "Failed to open storage.",
// "Failed to open stream.", "Failed to read stream." with the storage
// call's HRESULT; "Empty string." ("Empty string" for a parameter) and
// "Wrong level type." (file walk: "Wrong level type") with -98999. Lines
// already output stay output.
#include <string>

#include "inkwell/PrintText.h"
#include "platform/storage/storage_interfaces.h"

namespace inkwell {

class CPrintDocument;

// Both walks start with level 0, per-group 0 and an empty id (the parent
// storage is then the first element).
HRESULT PageWalk(IStorage* parent, CPrintDocument& document, const PrintOptions& options, int level = 0,
                 bool perGroup = false, const std::string& id = std::string());
// Appends to text; "\n" stands for a line end.
HRESULT FileWalk(IStorage* parent, std::string& text, const PrintOptions& options, int level = 0,
                 bool perGroup = false, const std::string& id = std::string());

}  // namespace inkwell
