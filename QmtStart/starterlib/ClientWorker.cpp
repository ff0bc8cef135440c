#include "QmtStart/starterlib/ClientWorker.h"

#include "platform/com/apartment.h"

namespace starter {

CClientWorker::~CClientWorker() {
  if (m_thread.joinable()) m_thread.join();
}

void CClientWorker::Start(std::function<void()> job, std::function<void()> report) {
  m_thread = std::thread([job = std::move(job), report = std::move(report)] {
    const HRESULT com = CoInitialize(nullptr);
    job();
    if (SUCCEEDED(com)) CoUninitialize();
    report();
  });
}

}  // namespace starter
