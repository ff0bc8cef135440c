// Values crossing the kit and their conversions.
#include <cstdlib>

#include "outside/dialogkit/dm.h"

// Each factory sets the type tag and fills one storage field: integers, booleans (as 0 or 1) and
// object ids share int_, texts use str_, and an event keeps only the pointer it was given. The As*
// readers convert by that tag, so a value can be written as one kind and read as another; None and
// Event give 0 or an empty text.
DM_Value DM_Value::Int(long long v) {
  DM_Value r;
  r.type_ = Type::Integer;
  r.int_ = v;
  return r;
}

DM_Value DM_Value::Bool(bool v) {
  DM_Value r;
  r.type_ = Type::Boolean;
  r.int_ = v ? 1 : 0;
  return r;
}

DM_Value DM_Value::Str(std::string v) {
  DM_Value r;
  r.type_ = Type::String;
  r.str_ = std::move(v);
  return r;
}

DM_Value DM_Value::Obj(DM_ID v) {
  DM_Value r;
  r.type_ = Type::Object;
  r.int_ = v;
  return r;
}

DM_Value DM_Value::Ev(const DM_Event* v) {
  DM_Value r;
  r.type_ = Type::Event;
  r.event_ = v;
  return r;
}

// A text converts by strtoll, which reads the leading decimal number: "12abc" gives 12, "abc" and
// "false" give 0, and "true" is caught first as 1.
long long DM_Value::AsInt() const {
  switch (type_) {
    case Type::Integer:
    case Type::Boolean:
    case Type::Object: return int_;
    case Type::String: {
      if (str_ == "true") return 1;
      return std::strtoll(str_.c_str(), nullptr, 10);
    }
    case Type::Event:
    case Type::None: break;
  }
  return 0;
}

bool DM_Value::AsBool() const {
  // "true" is 1 already in AsInt; "7" is also true, "false" and "0" are not.
  if (type_ == Type::String) return str_ == "true" || AsInt() != 0;
  if (type_ == Type::Event) return event_ != nullptr;
  return AsInt() != 0;
}

std::string DM_Value::AsString() const {
  switch (type_) {
    case Type::String: return str_;
    case Type::Boolean: return int_ ? "true" : "false";
    case Type::Integer:
    case Type::Object: return std::to_string(int_);
    case Type::Event:
    case Type::None: break;
  }
  return {};
}

DM_ID DM_Value::AsObject() const {
  // Booleans and texts give no object, even when their number would match an id.
  if (type_ == Type::Object || type_ == Type::Integer) return static_cast<DM_ID>(int_);
  return 0;
}

const DM_Value& DM_Args::operator[](size_t i) const {
  // One shared None value, so reading past the end allocates nothing.
  static const DM_Value none;
  return i < values_.size() ? values_[i] : none;
}
