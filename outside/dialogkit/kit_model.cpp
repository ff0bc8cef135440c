// The object table, the path index and the small look-ups over them.
#include "outside/dialogkit/kit_model.h"

#include <algorithm>

namespace dmkit {

// A function-local static, so the single Kit is built on the first call and lives until the
// process ends; every part of the kit reaches the shared state through this call.
Kit& K() {
  static Kit kit;
  return kit;
}

// Replaces every field with a fresh Kit (objects, indices, errors, event-loop state) but carries
// the message list across, so the messages tests read survive a reset.
void ResetKit() {
  Kit& k = K();
  std::vector<std::string> messages = std::move(k.messages);
  k = Kit{};
  k.messages = std::move(messages);
}

// Ids are table index + 1, so 0 and ids past the end give null; with 3 objects, ids 1..3 map to
// indices 0..2 and id 4 gives null.
Object* Find(DM_ID id) {
  Kit& k = K();
  if (id == 0 || id > k.objects.size()) return nullptr;
  return k.objects[id - 1].get();
}

// The id is taken before the push, so the first object gets 1. The returned reference stays valid
// as the table grows because the table owns each object through a unique_ptr. The parent learns of
// the child only when the parent id names an existing object.
Object& NewObject(DM_Class cls, std::string name, DM_ID parent) {
  Kit& k = K();
  auto o = std::make_unique<Object>();
  o->id = static_cast<DM_ID>(k.objects.size() + 1);
  o->cls = cls;
  o->name = std::move(name);
  o->parent = parent;
  Object& ref = *o;
  k.objects.push_back(std::move(o));
  if (Object* p = Find(parent)) p->children.push_back(ref.id);
  return ref;
}

// A child of the dialog, or of no object, is keyed by its bare name ("WiToy"); deeper objects
// extend their parent's path ("WiToy.StStatus"). A parent without a path leaves its child
// unindexed. emplace keeps the first id for a repeated path, while byName collects every id
// bearing the name.
void IndexPath(Object& o) {
  if (o.name.empty()) return;
  Kit& k = K();
  Object* p = Find(o.parent);
  if (p && p->cls != DM_CL_DIALOG) {
    if (p->path.empty()) return;
    o.path = p->path + "." + o.name;
  } else {
    o.path = o.name;
  }
  k.byPath.emplace(o.path, o.id);
  k.byName[o.name].push_back(o.id);
}

// A root other than the dialog prefixes its own path to the one asked for. The full path is tried
// first. Only from the dialog or no root, and only for an undotted path, does the name fallback
// apply: "StStatus" from root 0 misses byPath (its key is "WiToy.StStatus") but is found if
// exactly one object bears that name.
DM_ID LookupPath(DM_ID root, std::string_view path) {
  Kit& k = K();
  if (path.empty()) return 0;
  std::string full;
  const Object* r = Find(root);
  if (r && r->cls != DM_CL_DIALOG) {
    if (r->path.empty()) return 0;
    full = r->path + "." + std::string(path);
  } else {
    full = std::string(path);
  }
  auto it = k.byPath.find(full);
  if (it != k.byPath.end()) return it->second;
  if (r && r->cls != DM_CL_DIALOG) return 0;
  if (full.find('.') != std::string::npos) return 0;
  auto named = k.byName.find(full);
  if (named != k.byName.end() && named->second.size() == 1) return named->second.front();
  return 0;
}

// An object other than a text follows textRef to its text resource, recursively. A text resource
// returns the first translation for the kit language unless its text was set at run time;
// otherwise it returns its own text.
std::string TextOf(const Object& o) {
  if (o.cls != DM_CL_TEXT) {
    if (o.a.textRef != 0) {
      if (const Object* r = Find(o.a.textRef)) return TextOf(*r);
    }
    return o.a.text;
  }
  if (!o.textOverridden) {
    for (const auto& [language, text] : o.translations)
      if (language == K().language) return text;
  }
  return o.a.text;
}

// The window's own raster applies only when positive; otherwise the kit's (8 x 16 by default).
int RasterX(const Object& o) {
  const Object* w = WindowOf(o);
  return w && w->rasterX > 0 ? w->rasterX : K().rasterX;
}

int RasterY(const Object& o) {
  const Object* w = WindowOf(o);
  return w && w->rasterY > 0 ? w->rasterY : K().rasterY;
}

// With raster 16 and units 2, cells give 32; sharedLines gives 2 x 16 + 15 = 47, the last line of
// unit 2.
int PixelLine(const Object& o, int units) {
  const int ry = RasterY(o);
  return units * ry + (o.sharedLines ? ry - 1 : 0);
}

// With raster 16 and height 3, cells give 48 and sharedLines gives 2 x 16 + 1 = 33; max keeps
// height 0 on shared lines at 1 pixel instead of a negative size.
int PixelHeight(const Object& o) {
  const int ry = RasterY(o);
  return o.sharedLines ? std::max(0, o.a.height - 1) * ry + 1 : o.a.height * ry;
}

// Walks the parent chain to the first window; the walk ends with null when it reaches an id that
// Find rejects.
Object* WindowOf(const Object& o) {
  const Object* cur = &o;
  while (cur) {
    if (cur->cls == DM_CL_WINDOW) return const_cast<Object*>(cur);
    cur = Find(cur->parent);
  }
  return nullptr;
}

// DM_CL_NONE, and any value not listed, yields "none".
const char* ClassName(DM_Class cls) {
  switch (cls) {
    case DM_CL_DIALOG: return "dialog";
    case DM_CL_WINDOW: return "window";
    case DM_CL_GROUP: return "group";
    case DM_CL_CANVAS: return "canvas";
    case DM_CL_EDITTEXT: return "edittext";
    case DM_CL_STATICTEXT: return "statictext";
    case DM_CL_LISTBOX: return "listbox";
    case DM_CL_CHECKBOX: return "checkbox";
    case DM_CL_RADIOBUTTON: return "radiobutton";
    case DM_CL_PUSHBUTTON: return "pushbutton";
    case DM_CL_SCROLLBAR: return "scrollbar";
    case DM_CL_MENU: return "menu";
    case DM_CL_MENUITEM: return "item";
    case DM_CL_SEPARATOR: return "separator";
    case DM_CL_TEXT: return "text";
    case DM_CL_COLOR: return "color";
    case DM_CL_FONT: return "font";
    case DM_CL_RULE: return "rule";
    case DM_CL_FUNCTION: return "function";
    case DM_CL_NONE: break;
  }
  return "none";
}

}  // namespace dmkit
