// ClassDescription: the usual registration of a class from two names.
#include "platform/com/registration.h"

namespace tqv::com {

// Only the class id is stored now; ProgIDs and descriptions are derived in Registration from lib
// and cls.
ClassDescription::ClassDescription(std::string_view lib, std::string_view cls, const CLSID& clsid)
    : lib_(lib), cls_(cls) {
  reg_.clsid = clsid;
}

// A local server has no threading model, so a value from an earlier Inproc call is cleared.
ClassDescription& ClassDescription::LocalServer() {
  reg_.localServer = true;
  reg_.threadingModel.clear();
  return *this;
}

ClassDescription& ClassDescription::Inproc(std::string_view threadingModel) {
  reg_.localServer = false;
  reg_.threadingModel = threadingModel;
  return *this;
}

ClassDescription& ClassDescription::Programmable() {
  reg_.programmable = true;
  return *this;
}

ClassDescription& ClassDescription::ServerPath(std::string_view serverPath) {
  reg_.serverPath = serverPath;
  return *this;
}

ClassDescription& ClassDescription::TypeLib(const GUID& libid) {
  reg_.typeLib = libid;
  return *this;
}

ClassDescription& ClassDescription::AppId(const GUID& appId) {
  reg_.appId = appId;
  reg_.appName = lib_;
  // The names come from the library name, e.g. lib "Foo" gives exe name "Foo.EXE".
  reg_.exeName = lib_ + ".EXE";
  return *this;
}

ClassDescription& ClassDescription::Unversioned() {
  unversioned_ = true;
  return *this;
}

ClassDescription& ClassDescription::Description(std::string_view description) {
  description_ = std::string(description);
  return *this;
}

ClassDescription& ClassDescription::TypeLibHelp(std::string_view help) {
  typeLibHelp_ = std::string(help);
  return *this;
}

// Works on a copy, so it can be called repeatedly. For lib "Foo" and cls "Bar" it gives ProgID
// "Foo.Bar.1", version-independent "Foo.Bar" and description "Bar Class". With Unversioned,
// "Foo.Bar" serves as both ProgID and description.
ClassRegistration ClassDescription::Registration() const {
  ClassRegistration reg = reg_;
  const std::string progId = lib_ + "." + cls_;
  if (unversioned_) {
    reg.progId = progId;
    reg.description = progId;
  } else {
    reg.progId = progId + ".1";
    reg.versionIndependentProgId = progId;
    reg.description = cls_ + " Class";
  }
  // An explicit description replaces either derived one.
  if (description_) reg.description = *description_;
  // Help text is set only when a type library is set. The default is "Foo", the typeLibVersion and
  // "Type Library", joined by spaces.
  if (reg.typeLib) reg.typeLibHelp = typeLibHelp_.value_or(lib_ + " " + reg.typeLibVersion + " Type Library");
  return reg;
}

ClassDescription DescribeClass(std::string_view lib, std::string_view cls, const CLSID& clsid) {
  return ClassDescription(lib, cls, clsid);
}

ClassDescription DescribeClass(std::string_view lib, std::string_view cls, const CLSID& clsid, const GUID& libid) {
  return ClassDescription(lib, cls, clsid).TypeLib(libid);
}

}  // namespace tqv::com
