// QmtViewCtl: the saved layout (per-user settings) and the list column widths.
#include <cmath>

#include "platform/text/numbers.h"
#include "platform/user/settings_store.h"
#include "qmtview/QmtViewCtl.h"

namespace qmtview {
namespace {

struct SavedValue {
  const char* key;
  long fallback;
};
// In the order they are read and written.
constexpr SavedValue kSaved[] = {
    {"HeaderWidthFirst", 3500},      {"HeaderWidthSecond", 3500},    {"ParamTitleWidthFirst", 2000},
    {"ParamTitleWidthSecond", 2000}, {"ParamTitleWidthThird", 2000}, {"SplitterPos", 3500},
};

// A saved value: missing or empty gives the default; a text that is not a
// number stops the start (error 13).
long ReadSaved(const SavedValue& v) {
  const std::string text = tqv::user::GetSetting(kSettingsApp, kSettingsSection, v.key);
  if (text.empty()) return v.fallback;
  std::optional<double> n = tqv::text::ParseDouble(text);
  if (!n || !std::isfinite(*n))
    Raise(kErrTypeMismatch, std::string("Type mismatch: the saved value ") + v.key + " is '" + text + "'");
  if (*n < 0 || *n > 2147483647.0) Raise(kErrInvalidPropertyValue, std::string("Invalid property value: ") + v.key);
  return std::lround(*n);
}

void SetColumnWidth(HWND list, int column, long twips) {
  SendMessageA(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(ToPixels(twips), 0));
}

// The width in twips: the kept value while the column still has its width,
// else what the column now has.
long ColumnWidth(HWND list, int column, long kept) {
  const int px = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
  return px == ToPixels(kept) ? kept : ToTwips(px);
}

}  // namespace

void QmtViewCtl::ReadSettings() {
  for (int i = 0; i < 6; ++i) {
    const long v = ReadSaved(kSaved[i]);
    if (i < 2) {
      listColumns_[i] = v;
      SetColumnWidth(list_.Window(), i, v);
    } else if (i < 5) {
      paramColumns_[i - 2] = v;
      SetColumnWidth(paramList_.Window(), i - 2, v);
    } else {
      splitter_.left = v;
    }
  }
}

void QmtViewCtl::WriteSettings() {
  for (int i = 0; i < 6; ++i) {
    const long v = i < 2 ? ListColumnWidth(i) : i < 5 ? ParamColumnWidth(i - 2) : splitter_.left;
    LONG r = tqv::user::SaveSetting(kSettingsApp, kSettingsSection, kSaved[i].key, std::to_string(v));
    if (r != 0) {
      Raise(r,
            tqv::text::Format("The setting %s could not be saved (error %ld).", kSaved[i].key, static_cast<long>(r)));
    }
  }
}

long QmtViewCtl::ListColumnWidth(int column) const {
  return column >= 0 && column < 2 ? ColumnWidth(list_.Window(), column, listColumns_[column]) : 0;
}

long QmtViewCtl::ParamColumnWidth(int column) const {
  return column >= 0 && column < 3 ? ColumnWidth(paramList_.Window(), column, paramColumns_[column]) : 0;
}

}  // namespace qmtview
