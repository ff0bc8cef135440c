#pragma once
// The zip control as Bundlex uses it: created by its ProgID and called late
// bound by dispatch id.
#include <memory>
#include <string>

#include "platform/com/variant.h"

namespace bundlex {

// Dispatch ids of the zip control.
enum ZipDispId : LONG {
  kZipReplaceArchive = 1004,
  kZipRecurse = 1005,
  kZipExtractDir = 1010,
  kZipSourceDir = 1014,
  kZipTempDir = 1015,
  kZipFileName = 1016,
  kZipFileFilter = 1115,
  kZipPack = 2000,
  kZipUnpack = 2005,
};

class ZipClient {
 public:
  virtual ~ZipClient() = default;
  // "OK", or the failure's description.
  virtual std::string Put(LONG dispId, const tqv::com::Variant& value) = 0;
  virtual std::string Call(LONG dispId) = 0;
};

inline constexpr char kZipControlProgId[] = "POLARZIPLibCtl.PolarZIP";

// Creates the zip control (COM must be initialised on this thread); null
// with the failure's description when it cannot be created.
std::unique_ptr<ZipClient> CreateZipControl(std::string& failure);

}  // namespace bundlex
