#pragma once
// The kit's state (internal): the objects of the loaded dialog with their
// attributes and the dialog file's values of them, the path index, the
// errors and messages, and the event-loop state. One Kit per process,
// owned here (K()); every other part of the kit works on it.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "outside/dialogkit/dm.h"
#include "outside/dialogkit/rule_program.h"

namespace dmkit {

// Parameter kinds of a declared function.
enum class ParamType { Integer, Boolean, String, Object, Event };

// An object's attributes (current, and the dialog file's copy for reset).
struct Attrs {
  std::string text;    // text, title, label, edit content
  DM_ID textRef = 0;   // a text resource that supplies text
  std::vector<std::string> items;
  int activeitem = 0;
  bool visible = true;
  bool sensitive = true;
  bool active = false;
  bool iconic = false;
  long long userdata = 0;
  int xleft = 0, ytop = 0, width = 10, height = 1;
  int xorigin = 0, yorigin = 0, vheight = 0;
  int maxchars = 0;
  DM_ID font = 0, fgcolor = 0, bgcolor = 0;
  int minvalue = 0, maxvalue = 100, curvalue = 0, pagemotion = 10, linemotion = 1;
};

struct Handler {
  EventKind kind = EventKind::Select;
  int number = 0;  // ExtEvent: the event number
  DM_ID rule = 0;
};

struct Object {
  DM_ID id = 0;
  DM_Class cls = DM_CL_NONE;
  std::string name;  // empty for anonymous objects (separators, created objects, handler rules)
  std::string path;  // full path, empty when not reachable by path
  DM_ID parent = 0;
  std::vector<DM_ID> children;
  bool isModel = false;
  int line = 0;
  Attrs a, initial;
  // Behaviour.
  std::vector<Handler> handlers;
  DM_ID function = 0;  // canvas, edit text: the function called with DM_Event
  bool multiline = false, readonly = false, vertical = false, border = false;
  // Keeps the dialog file's right margin in its container when the
  // container's width changes (the width follows, at least 1 unit).
  bool stretch = false;
  // Canvas: stands on the raster's lines, not in its cells (see ChildRect),
  // so that neighbours whose units touch share one line of pixels.
  bool sharedLines = false;
  std::string radioGroup;
  int rasterX = 0, rasterY = 0;  // window: its own raster (0: the dialog's)
  // Window: the dialog file or the program gave its place (xleft, ytop);
  // without one it opens where the desktop places a new window.
  bool placeGiven = false;
  // Resources.
  COLORREF rgb = 0;
  std::string face;
  int fontSize = 0;
  bool bold = false;
  HFONT hfont = nullptr;
  std::vector<std::pair<int, std::string>> translations;  // text: language -> text
  bool textOverridden = false;                             // text set at run time
  // Rules and functions.
  Block body;
  std::vector<ParamType> params;
  DM_Function bound = nullptr;
  bool unboundReported = false;
  // Toolkit.
  HWND hwnd = nullptr;
  HMENU menu = nullptr;  // window: its menu bar
  UINT command = 0;      // menu item
  WNDPROC baseProc = nullptr;  // subclassed edit texts
  bool editDirty = false;      // edit text changed since its last commit
};

struct Kit {
  bool initialised = false;
  int language = 1;
  std::string startFolder;  // native
  std::vector<std::unique_ptr<Object>> objects;  // id = index + 1
  DM_ID dialog = 0;
  std::unordered_map<std::string, DM_ID> byPath;
  std::unordered_map<std::string, std::vector<DM_ID>> byName;
  int rasterX = 8, rasterY = 16;
  // Errors since the last query and the latest details of each code.
  std::vector<int> errors;
  std::map<int, std::string> details;
  std::vector<std::string> messages;
  // Event loop.
  bool started = false;
  bool ended = false;  // a rule ended the dialog
  int depth = 0;  // callbacks and rules running
  std::deque<std::pair<DM_ID, int>> extQueue;
  bool startPending = false;
  HWND kitWindow = nullptr;
  bool wakePosted = false;  // a wake-up message is on its way to kitWindow
  std::unordered_map<HWND, DM_ID> byWindow;
  std::unordered_map<UINT, DM_ID> byCommand;
  UINT nextCommand = 1000;
  int settingControl = 0;  // the kit itself is changing a control
  // The window whose object's rule or function runs now: the window a
  // window opened meanwhile is shown for.
  DM_ID eventWindow = 0;
  HDC paintDc = nullptr;
  DM_ID paintObject = 0;
  std::vector<std::pair<HWND, HDC>> lentDcs;
  std::map<COLORREF, HBRUSH> brushes;
};

Kit& K();
void ResetKit();

// The object of an id, or null.
Object* Find(DM_ID id);
// A new object appended to the table.
Object& NewObject(DM_Class cls, std::string name, DM_ID parent);
// Enters an object into the path index (its path from its parent's).
void IndexPath(Object& o);
// The object of a path below root (0: the dialog): the full path, else a
// name alone that only one object bears; 0 when unknown or ambiguous.
DM_ID LookupPath(DM_ID root, std::string_view path);
// The text resource's or object's text in the kit language.
std::string TextOf(const Object& o);
// Keeps an error (code and details) and writes it through the message output.
void Fail(int code, const std::string& detail);
// Pixels per raster unit for an object (its window's raster, else the dialog's).
int RasterX(const Object& o);
int RasterY(const Object& o);
// Vertical pixels of a child: the line where unit `units` (counted from its
// container's top) begins, and the object's height. In the raster's cells
// these are units x raster and height x raster. A canvas on the raster's
// lines (sharedLines) lies on the last line of each unit: unit u is the
// line u x raster + raster - 1, and the canvas spans the lines of its top
// unit and its last unit, both included ((height - 1) x raster + 1
// pixels). So a second such canvas placed height - 1 units below a first
// shares exactly its last line, and one placed at -1 has only its first
// line above its container.
int PixelLine(const Object& o, int units);
int PixelHeight(const Object& o);
// The window an object lies in (itself for a window), or null.
Object* WindowOf(const Object& o);
const char* ClassName(DM_Class cls);

// Attributes (attributes.cpp). Get and Set report failures through Fail.
bool GetAttr(Object& o, DM_Attr attr, int index, DM_Value& out);
bool SetAttr(Object& o, DM_Attr attr, int index, const DM_Value& value);
// Puts the attribute back to the dialog file's value.
bool ResetAttr(Object& o, DM_Attr attr);
// Attribute by its name in the dialog file and rules ("visible"); false when unknown.
bool AttrByName(const std::string& name, DM_Attr& out);
const char* AttrName(DM_Attr attr);

// Rules (rule_runner.cpp).
enum class RunResult { Done, Returned, Exited };
RunResult RunRule(DM_ID rule, DM_ID thisObject);
// Runs the object's rules bound to the event.
void RunHandlers(Object& o, EventKind kind, int number = 0);
// While it lives, the object's window is the window events are handled for.
class EventFor {
 public:
  explicit EventFor(const Object& o);
  ~EventFor();
  EventFor(const EventFor&) = delete;
  EventFor& operator=(const EventFor&) = delete;

 private:
  DM_ID saved_;
};
// Calls a function with arguments (converted to its declaration); 0 when
// it is not bound or the arguments do not fit.
long CallFunction(Object& function, std::vector<DM_Value> args);
// Runs the queued external events and the start rules when no callback runs.
void DrainQueue();

// Toolkit windows (widgets.cpp).
bool CreateWidgets(Object& o);  // the object and its children, when its parent has a window
void DestroyWidgets();
// Brings the toolkit window in line with an attribute just changed.
void ApplyAttr(Object& o, DM_Attr attr);
void RebuildMenuBar(Object& window);
void RegisterKitClasses();

}  // namespace dmkit
