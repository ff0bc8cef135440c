#pragma once
// The toolkit's selection list: a dialog listing the objects of one kind
// (interfaces, topics, slave types) by the six callbacks a protocol gives,
// with Add, Modify, Delete and Done. The list is read again after every
// Add, Modify and Delete. With the record's flag 0 the list is read-only:
// Add and Delete are disabled and Modify hands the flag on (the definition
// dialog then shows without OK). A delete is asked first (Yes/No) with the
// record's question, "%s" standing for the selected name.
#include <cstdint>
#include <string>

#include "platform/base/win_types.h"
#include "platform/session/handles.h"

namespace ddekit {

using WWHANDLE = std::intptr_t;  // 0: none

struct WWSelectRecord {
  HWND owner = nullptr;
  std::string caption;
  std::string listLabel;
  WWHANDLE (*getHead)() = nullptr;
  WWHANDLE (*getNext)(WWHANDLE) = nullptr;
  const char* (*getName)(WWHANDLE) = nullptr;
  void (*add)(HWND owner) = nullptr;
  void (*modify)(HWND owner, WWHANDLE handle, BOOL flag) = nullptr;
  void (*remove)(HWND owner, WWHANDLE handle) = nullptr;
  BOOL flag = 0;
  std::string deleteQuestion;  // e.g. "Really delete Topic %s ?"
};

// Control ids of the selection list ("WWSELECT").
inline constexpr int kSelectLabel = 100;
inline constexpr int kSelectList = 101;
inline constexpr int kSelectAdd = 102;
inline constexpr int kSelectModify = 103;
inline constexpr int kSelectDelete = 104;
inline constexpr int kSelectDone = 1;  // IDOK

// Shows the list modally; returns when Done (or Escape) closes it.
void WWSelect(const WWSelectRecord& record);

}  // namespace ddekit
