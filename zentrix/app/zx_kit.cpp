// Typed access to the kit and the record library's host.
#include "zentrix/app/zx_kit.h"

#include "zentrix/app/zx_wait.h"
#include "zentrix/records/zx_text.h"

long long ZXkitGetInt(DM_ID object, DM_Attr attr, int index) {
  DM_Value v;
  return DM_GetValue(object, attr, index, &v) ? v.AsInt() : 0;
}

bool ZXkitGetBool(DM_ID object, DM_Attr attr, int index) {
  DM_Value v;
  return DM_GetValue(object, attr, index, &v) && v.AsBool();
}

std::string ZXkitGetText(DM_ID object, DM_Attr attr, int index) {
  DM_Value v;
  return DM_GetValue(object, attr, index, &v) ? v.AsString() : std::string();
}

bool ZXkitSetInt(DM_ID object, DM_Attr attr, long long value, int index) {
  return DM_SetValue(object, attr, index, DM_Value::Int(value)) != 0;
}

bool ZXkitSetBool(DM_ID object, DM_Attr attr, bool value) {
  return DM_SetValue(object, attr, 0, DM_Value::Bool(value)) != 0;
}

bool ZXkitSetText(DM_ID object, DM_Attr attr, std::string_view value, int index) {
  return DM_SetValue(object, attr, index, DM_Value::Str(std::string(value))) != 0;
}

int ZXtextSet(std::string_view objectName, std::string_view text) {
  DM_ID id = DM_PathToID(0, objectName);
  return id != 0 && ZXkitSetText(id, DM_Attr::text, text) ? 0 : 1;
}

void ZXkitInstallHost() {
  ZXhost host;
  host.text = [](std::string_view name) {
    DM_ID id = DM_PathToID(0, name);
    DM_Value v;
    // An object the dialog lacks gives an empty text.
    if (id == 0 || !DM_GetValue(id, DM_Attr::text, 0, &v)) return std::string();
    return v.AsString();
  };
  host.box = [](std::string_view caption, std::string_view text, int kind) {
    UINT buttons = kind == 2 ? MB_OKCANCEL : kind == 3 ? MB_YESNO : MB_OK;
    // A warning (kind 4) has no owner window: task modal, so that no window
    // of the evaluator is used while it is up. The other boxes are owned by
    // the window the person works in (the toolkit's rule).
    const UINT modality = kind == 4 ? MB_TASKMODAL : 0;
    std::string c(caption), t(text);
    return MessageBoxA(nullptr, t.c_str(), c.c_str(), buttons | MB_ICONWARNING | modality);
  };
  host.waiting = ZXwaitStep;
  ZXhostSet(host);
}
