// QmtClient: the parameter tool client as a local COM server on one
// apartment.
//   QmtClient [-Embedding]        serve QmtClient.QmtClientObj; ends 100 ms
//                                 after the last object or lock is gone (the
//                                 process 1 s later)
//   QmtClient -RegServer          write the class entries and exit
//   QmtClient /UnregServer        remove them and exit
// A switch counts only as the last thing on the command line: with anything
// after it the program serves.
#include "Qmtclient/ClientRegistration.h"
#include "Qmtclient/qmtclientobj.h"
#include "platform/session/local_server_main.h"

int main(int argc, char** argv) {
  return tqv::session::com::LocalServerMain(
      argc, argv, {&qmt::ClientClassRegistration, &qmt::NewClientFactory, &qmt::FindClientSwitch});
}
