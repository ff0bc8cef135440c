// prjQMTSynchronizer: the instance synchronizer as a local COM server.
//   prjQMTSynchronizer -Embedding     serve (started by COM); ends when no object
//                                     is alive and its window is closed
//   prjQMTSynchronizer -RegServer     write the class entries
//   prjQMTSynchronizer -UnregServer   remove them
#include "platform/session/local_server_main.h"
#include "synchronizer/QMTSynchronizerObject.h"
#include "synchronizer/SynchronizerRegistration.h"
#include "synchronizer/SynchronizerWindow.h"

int main(int argc, char** argv) {
  tqv::session::com::LocalServerClass server{&synchronizer::SynchronizerRegistration,
                                             &synchronizer::NewSynchronizerFactory};
  server.preTranslate = &synchronizer::SynchronizerPreTranslate;
  return tqv::session::com::LocalServerMain(argc, argv, server);
}
