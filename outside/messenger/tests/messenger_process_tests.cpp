// The Messenger program as a local server: a box and a progress sequence are
// shown and recorded in the machine's transcript.
#include <gtest/gtest.h>

#include <cstdlib>

#include "outside/messenger/class_registration.h"
#include "outside/messenger/messenger_object.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_client.h"
#include "platform/com/variant.h"
#include "platform/fs/files.h"
#include "platform/session/window.h"
#include "platform/testing/fresh_machine.h"

namespace {

using tqv::com::Bstr;
using tqv::com::ComPtr;

class MessengerProcessTest : public tqv::testing::MachineTest {};

TEST_F(MessengerProcessTest, BoxesAndProgressAreShownAndRecorded) {
  ASSERT_EQ(tqv::com::RegisterServerClass(tqv::messenger::MessengerRegistration(
                (tqv::testing::BuildBin() / tqv::messenger::kServerProgramName).string())),
            S_OK);
  // Removes TQV_MSGBOX_ANSWER from this process's environment before anything is activated.
  unsetenv("TQV_MSGBOX_ANSWER");
  std::filesystem::create_directories(tqv::messenger::MessengerFolder());
  // The answers file holds one scripted answer. The first ShowMessage takes it and returns Cancel,
  // and the second finds nothing left and returns the default button.
  ASSERT_TRUE(tqv::fs::WriteFileAtomic(tqv::messenger::AnswersFile(), "cancel\n"));
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  {
    // Both interfaces are requested in a single activation, so box and progress are two interfaces
    // on one object.
    MULTI_QI qi[2];
    qi[0].pIID = &IID_IMessengerBox;
    qi[1].pIID = &IID_IMessengerProgress;
    ASSERT_EQ(CoCreateInstanceEx(CLSID_Messenger, nullptr, CLSCTX_SERVER, nullptr, 2, qi), S_OK);
    // Adopt takes over the references returned in qi. They are released when these ComPtrs leave
    // the block, before CoUninitialize runs.
    auto box = ComPtr<IMessengerBox>::Adopt(static_cast<IMessengerBox*>(qi[0].pItf));
    auto progress = ComPtr<IMessengerProgress>::Adopt(static_cast<IMessengerProgress*>(qi[1].pItf));

    LONG button = 0;
    // The caption and text go to the transcript. There each line break is written as the two
    // characters backslash and n, as the expected text at the end shows.
    ASSERT_EQ(box->ShowMessage(Bstr(u"Read options?\n\n- Click OK").Get(), Bstr(u"QMT").Get(), 49, &button), S_OK);
    EXPECT_EQ(button, 2);  // scripted: Cancel
    ASSERT_EQ(box->ShowMessage(Bstr(u"Again?").Get(), Bstr(u"QMT").Get(), 49, &button), S_OK);
    EXPECT_EQ(button, 1);  // no script left: the default button

    // Through IDispatch by name, the button by reference (as a late-bound caller does).
    ASSERT_TRUE(tqv::fs::WriteFileAtomic(tqv::messenger::AnswersFile(), "2\n"));
    // The by-reference VARIANT points at pressed.lVal, so the button the server writes through it
    // lands in pressed. This script answers 2.
    VARIANT pressed;
    pressed.vt = VT_I4;
    pressed.lVal = 0;
    VARIANT byRef;
    byRef.vt = VT_I4 | VT_BYREF;
    byRef.plVal = &pressed.lVal;
    tqv::com::Variant text = tqv::com::Variant::Str(u"Late"), caption = tqv::com::Variant::Str(u"QMT"),
                      type = tqv::com::Variant::I4(1);
    auto r = tqv::com::InvokeByName(box.Get(), u"ShowMessage", DISPATCH_METHOD, {text, caption, type, byRef});
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(pressed.lVal, 2);
    ComPtr<IDispatch> progressDispatch;
    // Progress is also driven late-bound: SetProgressRange is called by name through this
    // IDispatch.
    ASSERT_EQ(progress.As(IID_IDispatch, progressDispatch), S_OK);

    ASSERT_EQ(progress->ShowProgress(Bstr(u"Collecting flag information from disk...").Get()), S_OK);
    tqv::com::Variant five = tqv::com::Variant::I4(5);
    ASSERT_EQ(tqv::com::InvokeByName(progressDispatch.Get(), u"SetProgressRange", DISPATCH_METHOD, {five}).hr, S_OK);
    // Three steps against a range of 5. The transcript records them as a single StepProgress line
    // carrying the count 3.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(progress->StepProgress(), S_OK);
    EXPECT_NE(FindWindowA("MessengerProgress", "Messenger"), nullptr) << "the progress window is shown";
    ASSERT_EQ(progress->EndProgress(), S_OK);
    EXPECT_EQ(FindWindowA("MessengerProgress", "Messenger"), nullptr);
  }
  // Runs after the block has closed, so every interface pointer is already released.
  CoUninitialize();
  std::string transcript;
  ASSERT_TRUE(tqv::fs::ReadFileBytes(tqv::messenger::TranscriptFile(), transcript));
  // Each line is tab-separated. A MessageBox line holds the caption, text, type and the button
  // returned.
  EXPECT_EQ(transcript,
            "MessageBox\tQMT\tRead options?\\n\\n- Click OK\t49\t2\n"
            "MessageBox\tQMT\tAgain?\t49\t1\n"
            "MessageBox\tQMT\tLate\t1\t2\n"
            "ShowProgress\tCollecting flag information from disk...\n"
            "SetProgressRange\t5\n"
            "StepProgress\t3\n"
            "EndProgress\n");
}

}  // namespace
