// The kit's operations as programs call them.
#include <cstring>

#include "outside/dialogkit/dialog_parser.h"
#include "outside/dialogkit/kit_model.h"
#include "outside/dialogkit/widgets.h"
#include "platform/fs/files.h"
#include "platform/fs/native_files.h"
#include "platform/session/session.h"

using namespace dmkit;

namespace {

// The public DM_ calls check the kit's state held in K(), report each failure through Fail and
// hand the work to the model, parser and widget code; a call that fails returns 0 and leaves its
// error code to DM_QueryError. The calls are made in this order: DM_Initialize, DM_LoadDialog,
// DM_BindCallBacks, DM_StartDialog, DM_EventLoop, DM_ShutDown. Objects live in the kit's table and
// are reached through the path and name maps, and external events wait in extQueue until the event
// loop drains it.
Object* Need(DM_ID id) {
  Object* o = Find(id);
  if (!o) Fail(DM_ERR_NO_OBJECT, "no object #" + std::to_string(id));
  return o;
}

// A missing DM_Initialize is reported before a wrong dialog id, and id 0 never passes, since
// k.dialog is 0 whenever nothing is loaded.
bool NeedDialog(DM_ID dialog) {
  Kit& k = K();
  if (!k.initialised) {
    Fail(DM_ERR_NOT_INITIALISED, "DM_Initialize was not called");
    return false;
  }
  if (k.dialog == 0 || dialog != k.dialog) {
    Fail(DM_ERR_STATE, "no dialog #" + std::to_string(dialog) + " is loaded");
    return false;
  }
  return true;
}

// The table and both maps are cleared together so no path or name refers to a dropped object;
// dialog 0 lets DM_LoadDialog run again.
void DropObjects() {
  Kit& k = K();
  k.objects.clear();
  k.byPath.clear();
  k.byName.clear();
  k.dialog = 0;
}

// A copy of a model (and its children) under a new parent.
DM_ID CopyObject(const Object& model, DM_ID parent) {
  // The copy gets an empty name, and initial is copied so DM_ResetValue has the model's file
  // values; hwnd is left unset, so the copy has no toolkit window until widgets are made for it.
  Object& o = NewObject(model.cls, "", parent);
  const Object& m = model;
  o.a = m.a;
  o.initial = m.initial;
  o.handlers = m.handlers;
  o.function = m.function;
  o.multiline = m.multiline;
  o.readonly = m.readonly;
  o.vertical = m.vertical;
  o.border = m.border;
  o.stretch = m.stretch;
  o.sharedLines = m.sharedLines;
  o.radioGroup = m.radioGroup;
  o.line = m.line;
  DM_ID id = o.id;
  // A snapshot of the model's child list, so objects added while copying are not visited.
  std::vector<DM_ID> children = m.children;
  for (DM_ID c : children) {
    if (const Object* child = Find(c)) CopyObject(*child, id);
  }
  return id;
}

}  // namespace

int DM_Initialize(int argc, char** argv) {
  Kit& k = K();
  // A second call succeeds at once and does not read the command line again.
  if (k.initialised) return 1;
  k.messages.clear();
  k.startFolder = tqv::fs::CurrentFolder();
  // The flag needs a following argument; with several the last wins, and a non-number gives 0 (for
  // example "-IDMlanguage 2" sets 2).
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] && std::strcmp(argv[i], "-IDMlanguage") == 0) k.language = std::atoi(argv[i + 1]);
  }
  if (!tqv::session::Connect()) {
    Fail(DM_ERR_TOOLKIT, "the desktop session cannot be reached");
    return 0;
  }
  // Set only after the session connects, so a failed call can be retried.
  k.initialised = true;
  return 1;
}

DM_ID DM_LoadDialog(std::string_view fileName) {
  Kit& k = K();
  if (!k.initialised) {
    Fail(DM_ERR_NOT_INITIALISED, "DM_Initialize was not called");
    return 0;
  }
  if (k.dialog != 0) {
    Fail(DM_ERR_STATE, "a dialog is loaded already");
    return 0;
  }
  std::string source;
  if (!tqv::fs::ReadFileBytes(fileName, source)) {
    Fail(DM_ERR_FILE, std::string(fileName));
    return 0;
  }
  DM_ID dialog = ParseDialog(source, std::string(fileName));
  // Also clears the maps and sets the dialog back to 0, so the next load starts from an empty kit.
  if (dialog == 0) DropObjects();
  return dialog;
}

int DM_BindCallBacks(const DM_FuncMap* table, int count, DM_ID dialog) {
  if (!NeedDialog(dialog)) return 0;
  for (int i = 0; i < count; ++i) {
    // Entries without a name or function are skipped, leaving their function unbound; a later
    // entry with the same name replaces an earlier one.
    if (!table[i].name || !table[i].function) continue;
    Object* f = Find(LookupPath(0, table[i].name));
    if (f && f->cls == DM_CL_FUNCTION) f->bound = table[i].function;
  }
  bool complete = true;
  // Every function object is checked, including those bound by earlier calls.
  for (auto& o : K().objects) {
    if (o->cls != DM_CL_FUNCTION || o->bound) continue;
    complete = false;
    o->unboundReported = true;
    Fail(DM_ERR_UNBOUND, "function " + o->name + " has no callback");
  }
  return complete ? 1 : 0;
}

int DM_StartDialog(DM_ID dialog) {
  if (!NeedDialog(dialog)) return 0;
  Kit& k = K();
  if (k.started) {
    Fail(DM_ERR_STATE, "the dialog runs already");
    return 0;
  }
  RegisterKitClasses();
  if (!CreateKitWindow()) {
    Fail(DM_ERR_TOOLKIT, "the kit's window cannot be made");
    return 0;
  }
  bool ok = true;
  Object* d = Find(dialog);
  // The right-hand order makes every top-level window get its widgets even after an earlier one
  // failed; other top-level objects get none here.
  std::vector<DM_ID> top = d->children;
  for (DM_ID id : top) {
    Object* o = Find(id);
    if (o && o->cls == DM_CL_WINDOW) ok = CreateWidgets(*o) && ok;
  }
  if (!ok) {
    // started stays false, so the start can be retried after the widgets are destroyed.
    DestroyWidgets();
    return 0;
  }
  k.started = true;
  k.ended = false;
  k.startPending = true;
  Wake();
  return 1;
}

int DM_EventLoop() {
  Kit& k = K();
  if (!k.started) {
    Fail(DM_ERR_STATE, "the dialog was not started");
    return 0;
  }
  // The queue is drained before the first wait, so start rules run at once, and again after each
  // message, so an event queued inside a callback runs once dispatching has returned.
  DrainQueue();
  while (!k.ended) {
    MSG msg;
    if (!GetMessageA(&msg, nullptr, 0, 0)) break;
    // Dialog keys taken by KitKey are neither translated nor dispatched.
    if (!KitKey(msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    DrainQueue();
  }
  return 0;
}

void DM_StopDialog() {
  // Only a flag: the loop ends after the current message, and Wake lets a waiting loop see it.
  K().ended = true;
  Wake();
}

DM_ID DM_PathToID(DM_ID root, std::string_view path) { return LookupPath(root, path); }

int DM_GetValue(DM_ID object, DM_Attr attr, int index, DM_Value* out) {
  Object* o = Need(object);
  DM_Value v;
  // A null out still reports whether the attribute could be read.
  if (!o || !GetAttr(*o, attr, index, v)) return 0;
  if (out) *out = std::move(v);
  return 1;
}

int DM_SetValue(DM_ID object, DM_Attr attr, int index, const DM_Value& value) {
  Object* o = Need(object);
  return o && SetAttr(*o, attr, index, value) ? 1 : 0;
}

int DM_SetContent(DM_ID list, const std::vector<DM_ContentItem>& items) {
  Object* o = Need(list);
  if (!o) return 0;
  if (o->cls != DM_CL_LISTBOX) {
    Fail(DM_ERR_ATTRIBUTE, (o->path.empty() ? std::string("object") : o->path) + ": not a list box");
    return 0;
  }
  // activeitem is the 1-based position of the first marked item: with A, B marked and C marked it
  // becomes 2; with none marked it stays 0.
  o->a.items.clear();
  o->a.items.reserve(items.size());
  o->a.activeitem = 0;
  for (const auto& item : items) {
    o->a.items.push_back(item.text);
    if (item.selected && o->a.activeitem == 0) o->a.activeitem = static_cast<int>(o->a.items.size());
  }
  ApplyAttr(*o, DM_Attr::content);
  return 1;
}

int DM_ResetValue(DM_ID object, DM_Attr attr) {
  Object* o = Need(object);
  return o && ResetAttr(*o, attr) ? 1 : 0;
}

int DM_ExecRule(DM_ID rule, DM_ID thisObject) {
  Object* r = Need(rule);
  if (!r) return 0;
  if (r->cls != DM_CL_RULE) {
    Fail(DM_ERR_VALUE, r->path + " is not a rule");
    return 0;
  }
  // RunRule's outcome is not checked; 1 means only that the rule ran.
  RunRule(rule, thisObject);
  return 1;
}

int DM_QueueExtEvent(DM_ID target, int event) {
  Kit& k = K();
  // With no dialog loaded the target stays 0 and Need reports that no object is named.
  if (target == 0) target = k.dialog;
  if (!Need(target)) return 0;
  k.extQueue.emplace_back(target, event);
  Wake();
  return 1;
}

DM_ID DM_CreateObject(DM_ID model, DM_ID parent) {
  Object* m = Need(model);
  Object* p = Need(parent);
  if (!m || !p) return 0;
  // Only controls and groups can be made, and only inside a window or group; windows, menus,
  // resources and rules cannot.
  bool fits = (p->cls == DM_CL_WINDOW || p->cls == DM_CL_GROUP) &&
              (m->cls == DM_CL_CANVAS || m->cls == DM_CL_EDITTEXT || m->cls == DM_CL_STATICTEXT ||
               m->cls == DM_CL_GROUP || m->cls == DM_CL_LISTBOX || m->cls == DM_CL_CHECKBOX ||
               m->cls == DM_CL_RADIOBUTTON || m->cls == DM_CL_PUSHBUTTON || m->cls == DM_CL_SCROLLBAR);
  if (!fits) {
    Fail(DM_ERR_VALUE, std::string("a ") + ClassName(m->cls) + " cannot be made in a " + ClassName(p->cls));
    return 0;
  }
  DM_ID id = CopyObject(*m, parent);
  Object* o = Find(id);
  // Widgets are made now only when the parent already has a toolkit window.
  if (p->hwnd && !CreateWidgets(*o)) return 0;
  return id;
}

int DM_GetToolkitData(DM_ID object, DM_ToolkitItem item, DM_ToolkitData* out) {
  Object* o = Need(object);
  if (!o || !out) return 0;
  Kit& k = K();
  switch (item) {
    case DM_ToolkitItem::Window: {
      // Menus and menu items give the window they belong to.
      const Object* w = o->cls == DM_CL_MENU || o->cls == DM_CL_MENUITEM ? WindowOf(*o) : o;
      out->hwnd = w ? w->hwnd : nullptr;
      return out->hwnd ? 1 : 0;
    }
    case DM_ToolkitItem::DeviceContext:
      if (k.paintObject == o->id && k.paintDc) {
        out->hdc = k.paintDc;
        return 1;
      }
      if (!o->hwnd) return 0;
      out->hdc = GetDC(o->hwnd);
      // Inside a callback (depth above 0) the context is recorded so the kit releases it
      // afterwards; outside one it is not recorded.
      if (k.depth > 0) k.lentDcs.emplace_back(o->hwnd, out->hdc);
      return out->hdc ? 1 : 0;
    case DM_ToolkitItem::Color: {
      // A non-colour object gives its background colour resource; without one this is 0.
      const Object* c = o->cls == DM_CL_COLOR ? o : Find(o->a.bgcolor);
      if (!c) return 0;
      out->color = c->rgb;
      return 1;
    }
    case DM_ToolkitItem::Font:
      out->font = FontOfObject(*o);
      return out->font ? 1 : 0;
    case DM_ToolkitItem::MenuCommand:
      if (o->cls != DM_CL_MENUITEM || o->command == 0) return 0;
      out->command = o->command;
      return 1;
  }
  return 0;
}

void DM_ShutDown() {
  // Windows are destroyed while the objects that record them still exist, then the kit's state is
  // reset.
  DestroyWidgets();
  ResetKit();
}
