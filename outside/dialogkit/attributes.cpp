// Reading and writing attributes: which class has which attribute, the
// model's value, and the toolkit window brought in line after a change.
#include <algorithm>
#include <map>

#include "outside/dialogkit/kit_model.h"

namespace dmkit {
namespace {

struct AttrEntry {
  const char* name;
  DM_Attr attr;
};

// Maps the script names of attributes to DM_Attr. AttrByName and AttrName both scan it in order,
// so an attribute missing here gets the name "?".
const AttrEntry kAttrs[] = {
    {"text", DM_Attr::text},           {"content", DM_Attr::content},       {"title", DM_Attr::title},
    {"visible", DM_Attr::visible},     {"sensitive", DM_Attr::sensitive},   {"active", DM_Attr::active},
    {"activeitem", DM_Attr::activeitem}, {"itemcount", DM_Attr::itemcount}, {"userdata", DM_Attr::userdata},
    {"xleft", DM_Attr::xleft},         {"ytop", DM_Attr::ytop},             {"width", DM_Attr::width},
    {"height", DM_Attr::height},       {"xorigin", DM_Attr::xorigin},       {"yorigin", DM_Attr::yorigin},
    {"maxwidth", DM_Attr::maxwidth},   {"maxheight", DM_Attr::maxheight},   {"vheight", DM_Attr::vheight},
    {"iconic", DM_Attr::iconic},       {"maxchars", DM_Attr::maxchars},     {"font", DM_Attr::font},
    {"fgcolor", DM_Attr::fgcolor},     {"bgcolor", DM_Attr::bgcolor},       {"minvalue", DM_Attr::minvalue},
    {"maxvalue", DM_Attr::maxvalue},   {"curvalue", DM_Attr::curvalue},     {"pagemotion", DM_Attr::pagemotion},
    {"linemotion", DM_Attr::linemotion}, {"realwidth", DM_Attr::realwidth}, {"realheight", DM_Attr::realheight},
    {"objclass", DM_Attr::objclass},   {"childcount", DM_Attr::childcount}, {"child", DM_Attr::child},
    {"parent", DM_Attr::parent},       {"name", DM_Attr::name},
};

// The classes that are shown as widgets; the other classes, such as fonts and colours, have only
// the attributes common to all objects.
bool IsWidget(DM_Class c) {
  return c == DM_CL_WINDOW || c == DM_CL_GROUP || c == DM_CL_CANVAS || c == DM_CL_EDITTEXT ||
         c == DM_CL_STATICTEXT || c == DM_CL_LISTBOX || c == DM_CL_CHECKBOX || c == DM_CL_RADIOBUTTON ||
         c == DM_CL_PUSHBUTTON || c == DM_CL_SCROLLBAR || c == DM_CL_MENU || c == DM_CL_MENUITEM;
}
// Widgets that have a place and a size; menus and menu items have none.
bool IsPlaced(DM_Class c) { return IsWidget(c) && c != DM_CL_MENU && c != DM_CL_MENUITEM; }
bool HasLabel(DM_Class c) {
  return c == DM_CL_TEXT || c == DM_CL_STATICTEXT || c == DM_CL_PUSHBUTTON || c == DM_CL_CHECKBOX ||
         c == DM_CL_RADIOBUTTON || c == DM_CL_MENU || c == DM_CL_MENUITEM;
}

// Whether the class has the attribute at all.
bool Has(DM_Class c, DM_Attr a) {
  switch (a) {
    // A text object has a label but is no widget, so besides the object-wide attributes it has
    // only text.
    case DM_Attr::text: return HasLabel(c) || c == DM_CL_WINDOW || c == DM_CL_EDITTEXT;
    case DM_Attr::title:
    case DM_Attr::iconic: return c == DM_CL_WINDOW;
    case DM_Attr::content: return c == DM_CL_EDITTEXT || c == DM_CL_LISTBOX;
    case DM_Attr::visible:
    case DM_Attr::sensitive: return IsWidget(c);
    case DM_Attr::active: return c == DM_CL_CHECKBOX || c == DM_CL_RADIOBUTTON || c == DM_CL_MENUITEM;
    case DM_Attr::activeitem:
    case DM_Attr::itemcount: return c == DM_CL_LISTBOX;
    case DM_Attr::xleft:
    case DM_Attr::ytop:
    case DM_Attr::width:
    case DM_Attr::height:
    case DM_Attr::xorigin:
    case DM_Attr::yorigin:
    case DM_Attr::maxwidth:
    case DM_Attr::maxheight:
    case DM_Attr::realwidth:
    case DM_Attr::realheight:
    case DM_Attr::font:
    case DM_Attr::fgcolor:
    case DM_Attr::bgcolor: return IsPlaced(c);
    case DM_Attr::vheight: return c == DM_CL_GROUP;
    case DM_Attr::maxchars: return c == DM_CL_EDITTEXT;
    case DM_Attr::minvalue:
    case DM_Attr::maxvalue:
    case DM_Attr::curvalue:
    case DM_Attr::pagemotion:
    case DM_Attr::linemotion: return c == DM_CL_SCROLLBAR;
    case DM_Attr::userdata:
    case DM_Attr::objclass:
    case DM_Attr::childcount:
    case DM_Attr::child:
    case DM_Attr::parent:
    // These belong to every object of any class but DM_CL_NONE.
    case DM_Attr::name: return c != DM_CL_NONE;
  }
  return false;
}

// Attributes that can be read but are refused by both SetAttr and ResetAttr; maxwidth and
// maxheight are derived from other values in GetAttr.
bool ReadOnly(DM_Attr a) {
  return a == DM_Attr::realwidth || a == DM_Attr::realheight || a == DM_Attr::objclass ||
         a == DM_Attr::childcount || a == DM_Attr::child || a == DM_Attr::parent || a == DM_Attr::name ||
         a == DM_Attr::maxwidth || a == DM_Attr::maxheight;
}

// Builds the error prefix, using the object's path or else its class name and id, so an object
// without a path and with id 12 gives its class name, then " #12.width".
std::string Where(const Object& o, DM_Attr a) {
  std::string who = o.path.empty() ? std::string(ClassName(o.cls)) + " #" + std::to_string(o.id) : o.path;
  return who + "." + AttrName(a);
}

// Always returns false, so callers can report and fail in a single return.
bool BadValue(const Object& o, DM_Attr a, const std::string& why) {
  Fail(DM_ERR_VALUE, Where(o, a) + ": " + why);
  return false;
}

// A resource given as an object or by name; 0 is none.
bool ResourceValue(const DM_Value& v, DM_Class cls, DM_ID& out) {
  // A string is looked up as a path from the root (0); any other value is taken as an object id.
  // Only a non-string 0 means none, because a name still has to resolve through Find to an object
  // of the wanted class.
  DM_ID id = v.type() == DM_Value::Type::String ? LookupPath(0, v.AsString()) : v.AsObject();
  if (id == 0 && v.type() != DM_Value::Type::String) {
    out = 0;
    return true;
  }
  const Object* r = Find(id);
  if (!r || r->cls != cls) return false;
  out = id;
  return true;
}

// A shown object reports its window's client size; one without a window is computed from the
// model, with width times RasterX across and PixelHeight down.
int RealSize(const Object& o, bool across) {
  if (o.hwnd) {
    RECT r{};
    GetClientRect(o.hwnd, &r);
    return across ? r.right - r.left : r.bottom - r.top;
  }
  return across ? o.a.width * RasterX(o) : PixelHeight(o);
}

// Clears every other active radio button that has the same parent and the same radioGroup,
// applying each one so its window follows; buttons under another parent are not touched.
void DeactivateRadioGroup(const Object& o) {
  const Object* p = Find(o.parent);
  if (!p) return;
  for (DM_ID id : p->children) {
    Object* s = Find(id);
    if (!s || s == &o || s->cls != DM_CL_RADIOBUTTON || s->radioGroup != o.radioGroup || !s->a.active) continue;
    s->a.active = false;
    ApplyAttr(*s, DM_Attr::active);
  }
}

}  // namespace

bool AttrByName(const std::string& name, DM_Attr& out) {
  for (const auto& e : kAttrs) {
    if (name == e.name) {
      out = e.attr;
      return true;
    }
  }
  return false;
}

const char* AttrName(DM_Attr attr) {
  for (const auto& e : kAttrs)
    if (e.attr == attr) return e.name;
  return "?";
}

// The index is used only by content and child, and is 1-based for both.
bool GetAttr(Object& o, DM_Attr attr, int index, DM_Value& out) {
  if (!Has(o.cls, attr)) {
    Fail(DM_ERR_ATTRIBUTE, Where(o, attr) + ": a " + ClassName(o.cls) + " has no such attribute");
    return false;
  }
  const Attrs& a = o.a;
  switch (attr) {
    case DM_Attr::text:
    // An edit text returns its own text; every other class goes through TextOf.
    case DM_Attr::title: out = DM_Value::Str(o.cls == DM_CL_EDITTEXT ? a.text : TextOf(o)); return true;
    case DM_Attr::content:
      if (o.cls == DM_CL_EDITTEXT) {
        out = DM_Value::Str(a.text);
        return true;
      }
      // Index 0 means the active item: with items {"a","b"} and activeitem 2 this returns "b",
      // while activeitem 0 or one past the count gives an empty string.
      if (index == 0) {
        int i = a.activeitem;
        out = DM_Value::Str(i >= 1 && i <= static_cast<int>(a.items.size()) ? a.items[i - 1] : std::string());
        return true;
      }
      if (index < 1 || index > static_cast<int>(a.items.size())) return BadValue(o, attr, "no item " + std::to_string(index));
      out = DM_Value::Str(a.items[index - 1]);
      return true;
    case DM_Attr::visible: out = DM_Value::Bool(a.visible); return true;
    case DM_Attr::sensitive: out = DM_Value::Bool(a.sensitive); return true;
    case DM_Attr::active: out = DM_Value::Bool(a.active); return true;
    case DM_Attr::iconic: out = DM_Value::Bool(a.iconic); return true;
    case DM_Attr::activeitem: out = DM_Value::Int(a.activeitem); return true;
    case DM_Attr::itemcount: out = DM_Value::Int(static_cast<long long>(a.items.size())); return true;
    case DM_Attr::userdata: out = DM_Value::Int(a.userdata); return true;
    case DM_Attr::xleft: out = DM_Value::Int(a.xleft); return true;
    case DM_Attr::ytop: out = DM_Value::Int(a.ytop); return true;
    case DM_Attr::width: out = DM_Value::Int(a.width); return true;
    case DM_Attr::height: out = DM_Value::Int(a.height); return true;
    case DM_Attr::xorigin:
      // A window reports its initial xleft plus 1 and a group its stored origin; every other class
      // reports 0.
      out = DM_Value::Int(o.cls == DM_CL_WINDOW ? o.initial.xleft + 1 : o.cls == DM_CL_GROUP ? a.xorigin : 0);
      return true;
    case DM_Attr::yorigin:
      out = DM_Value::Int(o.cls == DM_CL_WINDOW ? o.initial.ytop + 1 : o.cls == DM_CL_GROUP ? a.yorigin : 0);
      return true;
    // A window reports its initial width plus 1; every other class reports its current width.
    case DM_Attr::maxwidth: out = DM_Value::Int(o.cls == DM_CL_WINDOW ? o.initial.width + 1 : a.width); return true;
    case DM_Attr::maxheight: out = DM_Value::Int(o.cls == DM_CL_WINDOW ? o.initial.height + 1 : a.height); return true;
    case DM_Attr::vheight: out = DM_Value::Int(a.vheight); return true;
    case DM_Attr::maxchars: out = DM_Value::Int(a.maxchars); return true;
    case DM_Attr::font: out = DM_Value::Obj(a.font); return true;
    case DM_Attr::fgcolor: out = DM_Value::Obj(a.fgcolor); return true;
    case DM_Attr::bgcolor: out = DM_Value::Obj(a.bgcolor); return true;
    case DM_Attr::minvalue: out = DM_Value::Int(a.minvalue); return true;
    case DM_Attr::maxvalue: out = DM_Value::Int(a.maxvalue); return true;
    case DM_Attr::curvalue: out = DM_Value::Int(a.curvalue); return true;
    case DM_Attr::pagemotion: out = DM_Value::Int(a.pagemotion); return true;
    case DM_Attr::linemotion: out = DM_Value::Int(a.linemotion); return true;
    case DM_Attr::realwidth: out = DM_Value::Int(RealSize(o, true)); return true;
    case DM_Attr::realheight: out = DM_Value::Int(RealSize(o, false)); return true;
    case DM_Attr::objclass: out = DM_Value::Int(o.cls); return true;
    case DM_Attr::childcount: out = DM_Value::Int(static_cast<long long>(o.children.size())); return true;
    case DM_Attr::child:
      if (index < 1 || index > static_cast<int>(o.children.size())) return BadValue(o, attr, "no child " + std::to_string(index));
      out = DM_Value::Obj(o.children[index - 1]);
      return true;
    case DM_Attr::parent: out = DM_Value::Obj(o.parent); return true;
    case DM_Attr::name: out = DM_Value::Str(o.name); return true;
  }
  return false;
}

// Checks the class and whether the attribute can be written, stores the value, then calls
// ApplyAttr, except for text objects and userdata, which return before that.
bool SetAttr(Object& o, DM_Attr attr, int index, const DM_Value& v) {
  if (!Has(o.cls, attr)) {
    Fail(DM_ERR_ATTRIBUTE, Where(o, attr) + ": a " + ClassName(o.cls) + " has no such attribute");
    return false;
  }
  // The origins can be written only on groups, though GetAttr reports them for windows too.
  if (ReadOnly(attr) || ((attr == DM_Attr::xorigin || attr == DM_Attr::yorigin) && o.cls != DM_CL_GROUP)) {
    Fail(DM_ERR_ATTRIBUTE, Where(o, attr) + ": read only");
    return false;
  }
  Attrs& a = o.a;
  // Accepts lowest up to 1000000000; out of that range it fails and leaves the field unchanged.
  auto number = [&](int lowest, int& field) {
    long long n = v.AsInt();
    if (n < lowest || n > 1000000000LL) return BadValue(o, attr, "out of range");
    field = static_cast<int>(n);
    return true;
  };
  switch (attr) {
    case DM_Attr::text:
    case DM_Attr::title:
      // A text object is shown by the objects that refer to it, so each object whose textRef is
      // this id is applied again instead of this one; textOverridden lets ResetAttr undo the
      // change.
      if (o.cls == DM_CL_TEXT) {
        a.text = v.AsString();
        o.textOverridden = true;
        // Objects that show this text follow it.
        for (auto& user : K().objects) {
          if (user->a.textRef == o.id) ApplyAttr(*user, DM_Attr::text);
        }
        return true;
      }
      a.text = v.AsString();
      // Giving other classes their own text breaks the link to a text object; an edit text keeps
      // its textRef.
      if (o.cls != DM_CL_EDITTEXT) a.textRef = 0;
      break;
    case DM_Attr::content:
      if (o.cls == DM_CL_EDITTEXT) {
        a.text = v.AsString();
        break;
      }
      // An index of one past the end appends: with 2 items, index 3 adds a third item and index 4
      // fails.
      if (index < 1 || index > static_cast<int>(a.items.size()) + 1) return BadValue(o, attr, "no item " + std::to_string(index));
      if (index == static_cast<int>(a.items.size()) + 1) a.items.push_back(v.AsString());
      else a.items[index - 1] = v.AsString();
      break;
    case DM_Attr::visible: a.visible = v.AsBool(); break;
    case DM_Attr::sensitive: a.sensitive = v.AsBool(); break;
    case DM_Attr::active:
      a.active = v.AsBool();
      // Activating a radio button clears its group before the button itself is applied.
      if (a.active && o.cls == DM_CL_RADIOBUTTON) DeactivateRadioGroup(o);
      break;
    case DM_Attr::iconic: a.iconic = v.AsBool(); break;
    case DM_Attr::activeitem: {
      long long n = v.AsInt();
      // 0 means no active item; values up to the item count are accepted.
      if (n < 0 || n > static_cast<long long>(a.items.size())) return BadValue(o, attr, "no item " + std::to_string(n));
      a.activeitem = static_cast<int>(n);
      break;
    }
    case DM_Attr::itemcount: {
      long long n = v.AsInt();
      if (n < 0 || n > 1000000) return BadValue(o, attr, "out of range");
      // Resizing truncates the items or pads them with empty strings, and an active item beyond
      // the new count becomes 0: activeitem 5 with itemcount 3 gives 0.
      a.items.resize(static_cast<size_t>(n));
      if (a.activeitem > n) a.activeitem = 0;
      break;
    }
    // userdata is model-only, so no window is updated for it.
    case DM_Attr::userdata: a.userdata = v.AsInt(); return true;
    case DM_Attr::xleft:
      if (!number(-1000000000, a.xleft)) return false;
      // Setting xleft or ytop marks the place as given explicitly.
      o.placeGiven = true;
      break;
    case DM_Attr::ytop:
      if (!number(-1000000000, a.ytop)) return false;
      o.placeGiven = true;
      break;
    case DM_Attr::width:
      if (!number(0, a.width)) return false;
      break;
    case DM_Attr::height:
      if (!number(0, a.height)) return false;
      break;
    case DM_Attr::xorigin:
      if (!number(0, a.xorigin)) return false;
      break;
    case DM_Attr::yorigin:
      if (!number(0, a.yorigin)) return false;
      break;
    case DM_Attr::vheight:
      if (!number(0, a.vheight)) return false;
      break;
    case DM_Attr::maxchars:
      if (!number(0, a.maxchars)) return false;
      break;
    case DM_Attr::font:
    case DM_Attr::fgcolor:
    case DM_Attr::bgcolor: {
      DM_ID id = 0;
      if (!ResourceValue(v, attr == DM_Attr::font ? DM_CL_FONT : DM_CL_COLOR, id))
        return BadValue(o, attr, attr == DM_Attr::font ? "not a font" : "not a colour");
      (attr == DM_Attr::font ? a.font : attr == DM_Attr::fgcolor ? a.fgcolor : a.bgcolor) = id;
      break;
    }
    case DM_Attr::minvalue:
    case DM_Attr::maxvalue:
    case DM_Attr::curvalue:
    case DM_Attr::pagemotion:
    case DM_Attr::linemotion: {
      int* field = attr == DM_Attr::minvalue   ? &a.minvalue
                   : attr == DM_Attr::maxvalue ? &a.maxvalue
                   : attr == DM_Attr::curvalue ? &a.curvalue
                   : attr == DM_Attr::pagemotion ? &a.pagemotion
                                                 : &a.linemotion;
      // Minimum and current values may be negative; the maximum and the page and line motions
      // start at 0.
      if (!number(attr == DM_Attr::minvalue || attr == DM_Attr::curvalue ? -1000000000 : 0, *field)) return false;
      break;
    }
    default: return false;
  }
  ApplyAttr(o, attr);
  return true;
}

// Restores a writable attribute from o.initial, then applies it, with the same early returns for
// text objects and userdata as SetAttr.
bool ResetAttr(Object& o, DM_Attr attr) {
  if (!Has(o.cls, attr) || ReadOnly(attr)) {
    Fail(DM_ERR_ATTRIBUTE, Where(o, attr) + ": cannot be reset");
    return false;
  }
  Attrs& a = o.a;
  const Attrs& i = o.initial;
  switch (attr) {
    case DM_Attr::text:
    case DM_Attr::title:
    case DM_Attr::content:
      // text, title and content are restored together, with the text, its textRef and the items,
      // since any one of them can have changed the others.
      a.text = i.text;
      a.textRef = i.textRef;
      a.items = i.items;
      if (o.cls == DM_CL_LISTBOX) a.activeitem = i.activeitem;
      if (o.cls == DM_CL_TEXT) {
        o.textOverridden = false;
        for (auto& user : K().objects) {
          if (user->a.textRef == o.id) ApplyAttr(*user, DM_Attr::text);
        }
        return true;
      }
      break;
    case DM_Attr::visible: a.visible = i.visible; break;
    case DM_Attr::sensitive: a.sensitive = i.sensitive; break;
    case DM_Attr::active: a.active = i.active; break;
    case DM_Attr::iconic: a.iconic = i.iconic; break;
    // The initial active item is clamped to the current count: an initial 4 with 2 items gives 2.
    case DM_Attr::activeitem: a.activeitem = std::min<int>(i.activeitem, static_cast<int>(a.items.size())); break;
    case DM_Attr::itemcount:
      // Restores the items and the active item together, so the active item stays within the
      // count.
      a.items = i.items;
      a.activeitem = i.activeitem;
      break;
    case DM_Attr::userdata: a.userdata = i.userdata; return true;
    case DM_Attr::xleft: a.xleft = i.xleft; break;
    case DM_Attr::ytop: a.ytop = i.ytop; break;
    case DM_Attr::width: a.width = i.width; break;
    case DM_Attr::height: a.height = i.height; break;
    case DM_Attr::xorigin: a.xorigin = i.xorigin; break;
    case DM_Attr::yorigin: a.yorigin = i.yorigin; break;
    case DM_Attr::vheight: a.vheight = i.vheight; break;
    case DM_Attr::maxchars: a.maxchars = i.maxchars; break;
    case DM_Attr::font: a.font = i.font; break;
    case DM_Attr::fgcolor: a.fgcolor = i.fgcolor; break;
    case DM_Attr::bgcolor: a.bgcolor = i.bgcolor; break;
    case DM_Attr::minvalue: a.minvalue = i.minvalue; break;
    case DM_Attr::maxvalue: a.maxvalue = i.maxvalue; break;
    case DM_Attr::curvalue: a.curvalue = i.curvalue; break;
    case DM_Attr::pagemotion: a.pagemotion = i.pagemotion; break;
    case DM_Attr::linemotion: a.linemotion = i.linemotion; break;
    default: return false;
  }
  ApplyAttr(o, attr);
  return true;
}

}  // namespace dmkit
