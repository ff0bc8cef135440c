#pragma once
// clsQMTSynchronizer: the class the parameter tool client creates to
// synchronise an instance. Language keeps the language of the next run;
// Run synchronises the instance and returns 0, or fails with the run's
// HRESULT and a description that is also shown in a message box (over the
// window when it is open). The object's end closes the text server that its
// run created; the window and the module database stay.
#include "platform/com/class_factory.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/error_info.h"
#include "synchronizer/synchronizer.h"

namespace synchronizer {

class QMTSynchronizerObject : public tqv::com::Object<tqv::com::DispatchImpl<_clsQMTSynchronizer>, ISupportErrorInfo> {
 public:
  void FinalRelease() override;

  HRESULT Run(BSTR strQMTInstance, LONG* result) override;
  HRESULT put_Language(BSTR language) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

 private:
  bool createdTextServer_ = false;
};

IClassFactory* NewSynchronizerFactory();

// The caption of the run's message boxes.
inline constexpr const char* kMessageCaption = "prjQMTSynchronizer";

}  // namespace synchronizer
