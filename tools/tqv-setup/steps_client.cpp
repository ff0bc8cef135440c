// The parameter tool client QmtClient: its class registration, written by
// the program itself through "-RegServer". The print server double the
// client's tests use is never registered here.
#include "Qmtclient/qmtclient.h"
#include "tools/tqv-setup/server_registration.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {

StepResult StepClient() { return RegisterProgramBesideSetup(CLSID_QmtClientObj, "QmtClient"); }

}  // namespace tqv::setup
