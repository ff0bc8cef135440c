/*
 * Forms the text of Values.ins. RunTimeText gives the local time of the run, and ValuesInsText
 * writes the heading lines, then the answer's lines in "Contains" order, then one line per write
 * code.
 */
#include "kelcom/ValuesIns.h"

#include "kelcom/TransferStorage.h"
#include "platform/process/process.h"
#include "platform/text/numbers.h"

namespace kelcom {

std::string RunTimeText() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return tqv::text::Format("%d-%d-%d TIME: %d:%d:%d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

std::string ValuesInsText(const std::string& runTime, const std::string& moduleName, IStorage* answer,
                          const std::vector<std::pair<std::string, std::string>>& writeCodes) {
  std::string text = "EXPLANATION: Values updated by Kelcom DATE: " + runTime + "\nUNIT_NAME:" + moduleName +
                     "\nTERMINAL_SERIAL_NUMBER:\n\n";
  // A null answer leaves only the heading and the write-code lines.
  if (answer) text += AnswerLines(answer);
  for (const auto& [code, value] : writeCodes) text += CodeLine(code, value);
  return text;
}

}  // namespace kelcom
