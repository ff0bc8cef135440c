#pragma once
// The dialog-manager kit: a program's windows, menus, controls, texts and
// rules come from a readable dialog file; the program reaches its objects by
// path, reads and writes their attributes, and is called back by name from
// the dialog's rules. The kit owns the process start (its main calls the
// program's AppMain) and the event loop.
//
// Promises:
// - Every visible kit object is a window or a control of the UI toolkit
//   (platform/ui), so the toolkit's automation and PNG snapshots see it;
//   DM_GetToolkitData gives the window handle of any object.
// - One dialog at a time, on the thread that loaded it; nothing here is
//   thread-safe.
// - An external event queued with DM_QueueExtEvent runs only after the
//   callback (or rule) running at the time has returned to the event loop,
//   even when that callback pumps messages itself; callbacks that arrive
//   while a callback pumps messages run at once (nested).
// - Failures are kept as error codes (DM_QueryError, DM_ErrMsgText_1) and
//   written through the message output (DM_TraceMessage: standard error,
//   the kit's log file "idmtrace.log" in the start folder, and an in-memory
//   list for tests).
// The dialog file format is described in outside/dialogkit/README.md.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/ui/ui.h"

// An object of the loaded dialog; 0 is no object.
using DM_ID = std::uint32_t;

// Object classes (DM_Attr::objclass gives one of these).
enum DM_Class : int {
  DM_CL_NONE = 0,
  DM_CL_DIALOG,
  DM_CL_WINDOW,
  DM_CL_GROUP,
  DM_CL_CANVAS,
  DM_CL_EDITTEXT,
  DM_CL_STATICTEXT,
  DM_CL_LISTBOX,
  DM_CL_CHECKBOX,
  DM_CL_RADIOBUTTON,
  DM_CL_PUSHBUTTON,
  DM_CL_SCROLLBAR,
  DM_CL_MENU,
  DM_CL_MENUITEM,
  DM_CL_SEPARATOR,
  DM_CL_TEXT,      // text resource
  DM_CL_COLOR,     // colour resource
  DM_CL_FONT,      // font resource
  DM_CL_RULE,      // named rule
  DM_CL_FUNCTION,  // declared callback
};

// Attributes. Geometry is in raster units of the object's window (the
// dialog's or window's "raster", pixels per unit across and down); only
// realwidth and realheight are pixels. Items of a list box are 1-based.
enum class DM_Attr : int {
  text,        // text resource, static text, button, menu item; edit text: its content; window: its title
  content,     // edit text: its text; list box: item [index] (no index: the active item's text)
  title,       // window title
  visible,
  sensitive,
  active,      // check box, radio button, menu item check mark
  activeitem,  // list box: 1-based number of the marked item, 0 for none
  itemcount,   // list box: number of items (writing it cuts or adds empty items)
  userdata,    // any integer the program keeps with the object
  xleft,
  ytop,
  width,
  height,
  xorigin,    // group: first visible raster column; window: dialog-file placement + 1
  yorigin,    // group: first visible raster row (its scroll offset); window: as xorigin
  maxwidth,   // window: dialog-file width + 1; others: width
  maxheight,  // window: dialog-file height + 1; others: height
  vheight,    // group: virtual height (scrolls when more than height)
  iconic,     // window minimised
  maxchars,   // edit text: most characters it takes (0: no limit)
  font,       // font resource object
  fgcolor,    // colour resource object
  bgcolor,    // colour resource object
  minvalue,   // scroll bar
  maxvalue,
  curvalue,
  pagemotion,
  linemotion,
  realwidth,   // pixels of the object's toolkit window (client area), read only
  realheight,  // read only
  objclass,    // DM_Class, read only
  childcount,  // read only
  child,       // [index] 1-based child object, read only
  parent,      // read only
  name,        // read only
};

// Event kinds of DM_Event.
enum : int { DM_EV_PAINT = 1, DM_EV_BUTTON = 2, DM_EV_MOTION = 7, DM_EV_EDIT = 10 };
// Flag bits of an edit text's event.
enum : unsigned long {
  DM_EF_CHANGED = 0x1,     // the content changed (each keystroke)
  DM_EF_FOCUS = 0x2,       // the edit text got the focus
  DM_EF_COMMIT = 0x10000,  // the content was committed (Enter, or leaving a changed field)
};

// The event record handed to a canvas's or edit text's function.
struct DM_Event {
  DM_ID object = 0;
  int type = 0;          // DM_EV_*
  UINT message = 0;      // canvas: the window message (WM_LBUTTONDOWN 513, WM_LBUTTONUP 514, WM_MOUSEMOVE 512, ...)
  int buttonState = 0;   // mouse move: 1 while the left button is held
  int x = 0, y = 0;      // mouse position in canvas pixels
  HDC hdc = nullptr;     // paint: a context prepared for the canvas (background drawn, the canvas font)
  RECT area{};           // paint: the area to draw
  unsigned long flags = 0;  // edit text: DM_EF_*
};

// A value crossing the kit: attribute values, callback arguments.
class DM_Value {
 public:
  enum class Type { None, Integer, Boolean, String, Object, Event };
  DM_Value() = default;
  static DM_Value Int(long long v);
  static DM_Value Bool(bool v);
  static DM_Value Str(std::string v);
  static DM_Value Obj(DM_ID v);
  static DM_Value Ev(const DM_Event* v);

  Type type() const { return type_; }
  // Conversions: a boolean is 0 or 1, a text reads its leading number (0
  // without one), an object gives its id; a text of "true"/"false" or a
  // number is a boolean; numbers and booleans give their decimal text.
  long long AsInt() const;
  bool AsBool() const;
  std::string AsString() const;
  DM_ID AsObject() const;
  const DM_Event* AsEvent() const { return type_ == Type::Event ? event_ : nullptr; }

 private:
  Type type_ = Type::None;
  long long int_ = 0;
  std::string str_;
  const DM_Event* event_ = nullptr;
};

// Arguments of a callback, converted to the types the dialog declares.
class DM_Args {
 public:
  explicit DM_Args(std::vector<DM_Value> values) : values_(std::move(values)) {}
  size_t size() const { return values_.size(); }
  const DM_Value& operator[](size_t i) const;  // a None value beyond the end
  long long Int(size_t i) const { return (*this)[i].AsInt(); }
  bool Bool(size_t i) const { return (*this)[i].AsBool(); }
  std::string Str(size_t i) const { return (*this)[i].AsString(); }
  DM_ID Obj(size_t i) const { return (*this)[i].AsObject(); }
  const DM_Event* Event(size_t i) const { return (*this)[i].AsEvent(); }

 private:
  std::vector<DM_Value> values_;
};

// A callback: its result is what the rule that called it tests.
using DM_Function = long (*)(const DM_Args& args);
struct DM_FuncMap {
  const char* name;
  DM_Function function;  // null: not available (reported as missing)
};

// Error codes (DM_QueryError); DM_ErrMsgText_1 gives their texts.
enum : int {
  DM_ERR_NOT_INITIALISED = 1,
  DM_ERR_FILE = 2,           // the dialog file cannot be read
  DM_ERR_SYNTAX = 3,         // the dialog file does not follow the format
  DM_ERR_UNKNOWN_NAME = 4,   // a name in the dialog file that is not declared
  DM_ERR_UNBOUND = 5,        // a declared function has no callback
  DM_ERR_NO_OBJECT = 6,      // an operation named no object
  DM_ERR_ATTRIBUTE = 7,      // the object has no such attribute, or it is read only
  DM_ERR_VALUE = 8,          // a value of the wrong kind or out of range
  DM_ERR_TOOLKIT = 9,        // a window could not be made
  DM_ERR_ARGUMENTS = 10,     // a call's arguments do not match the function's declaration
  DM_ERR_STATE = 11,         // the operation does not fit the kit's state (no dialog, already started)
};

// Toolkit data of an object.
enum class DM_ToolkitItem { Window, DeviceContext, Color, Font, MenuCommand };
struct DM_ToolkitData {
  HWND hwnd = nullptr;    // Window: the object's toolkit window (a menu item: its window)
  HDC hdc = nullptr;      // DeviceContext: the paint context during a canvas's paint, else a context
                          // of the window that the kit releases when the callback returns
  COLORREF color = 0;     // Color: a colour resource's value
  HFONT font = nullptr;   // Font: a font resource's font
  UINT command = 0;       // MenuCommand: the WM_COMMAND id of a menu item
};

// The program's entry, called by the kit's main with the command line.
int AppMain(int argc, char** argv);

// The kit's start: calls AppMain, then shuts the kit down; AppMain's result.
int DM_Main(int argc, char** argv);

// Initialises the kit with the command line ("-IDMlanguage N" chooses the
// language of the dialog's texts; default 1); non-zero on success.
int DM_Initialize(int argc, char** argv);
// Loads a dialog file; the dialog's id, or 0 with the errors kept.
DM_ID DM_LoadDialog(std::string_view fileName);
// Binds callbacks to the functions the dialog declares, by name. Returns 0
// (and writes each name through the message output) when a declared
// function stays without a callback; the dialog then runs with the rest.
int DM_BindCallBacks(const DM_FuncMap* table, int count, DM_ID dialog);
// Makes the toolkit windows of the dialog and queues its start rules.
int DM_StartDialog(DM_ID dialog);
// Serves events until a rule ends the dialog ("exit"); 0.
int DM_EventLoop();
// Ends the event loop as an "exit" rule does.
void DM_StopDialog();
// Error codes kept since the last query (at most 32, oldest first); the
// number written. The list is emptied (capacity 0 only empties it).
int DM_QueryError(int* codes, int capacity);
// The text of an error code, with the details of its latest occurrence.
std::string DM_ErrMsgText_1(int code);
// The kit's message output.
void DM_TraceMessage(std::string_view text);

// The object of a path ("WiMain.GrList.LbItems"; a name alone finds a
// top-level object, else the only object of that name); root 0 is the
// dialog. 0 when unknown.
DM_ID DM_PathToID(DM_ID root, std::string_view path);
// Attribute access; index for content[i] and child[i] (else 0). 1 on
// success, 0 with the error kept.
int DM_GetValue(DM_ID object, DM_Attr attr, int index, DM_Value* out);
int DM_SetValue(DM_ID object, DM_Attr attr, int index, const DM_Value& value);
// Fills a list box: items with their text; the first marked one becomes the
// active item.
struct DM_ContentItem {
  std::string text;
  bool selected = false;
};
int DM_SetContent(DM_ID list, const std::vector<DM_ContentItem>& items);
// Puts an attribute back to the dialog file's value.
int DM_ResetValue(DM_ID object, DM_Attr attr);
// Runs a named rule with thisObject as "this"; 1 when it ran.
int DM_ExecRule(DM_ID rule, DM_ID thisObject);
// Queues external event `event` to an object or the dialog: its
// "on extevent N" rules run once the current callback has returned.
int DM_QueueExtEvent(DM_ID target, int event);
// Creates an object from a model (its class, attributes, function and
// rules) as the last child of a window or group; 0 on failure.
DM_ID DM_CreateObject(DM_ID model, DM_ID parent);
int DM_GetToolkitData(DM_ID object, DM_ToolkitItem item, DM_ToolkitData* out);

// Tests: the messages written through the message output (newest last).
const std::vector<std::string>& DM_Messages();
// Destroys the dialog's windows and forgets everything (also at the end of DM_Main).
void DM_ShutDown();
