#include "qmtstarter/StarterCommand.h"

#include <cstdlib>

#include "platform/text/codepage.h"

namespace qmtstarter {

Verb SplitVerb(std::string_view commandLine, std::string* commandText) {
  const std::size_t blank = commandLine.find(' ');
  const std::string_view verb = commandLine.substr(0, blank);
  *commandText = blank == std::string_view::npos ? std::string() : std::string(commandLine.substr(blank + 1));
  if (tqv::text::EqualsNoCase(verb, "Open")) return Verb::kOpen;
  if (tqv::text::EqualsNoCase(verb, "Create")) return Verb::kCreate;
  if (tqv::text::EqualsNoCase(verb, "Delete")) return Verb::kDelete;
  return Verb::kOther;
}

const char* VerbName(Verb verb) {
  switch (verb) {
    case Verb::kOpen: return "Open";
    case Verb::kCreate: return "Create";
    case Verb::kDelete: return "Delete";
    case Verb::kOther: break;
  }
  return "";
}

FieldReader::FieldReader(std::string_view text, std::function<void(int)> missing)
    : m_rest(text), m_missing(std::move(missing)) {}

std::string FieldReader::Take() {
  ++m_taken;
  const std::size_t semi = m_rest.find(';');
  if (semi == std::string::npos) {
    if (m_missing) m_missing(m_taken);
    return {};
  }
  std::string field = m_rest.substr(0, semi);
  m_rest.erase(0, semi + 1);
  return field;
}

Marker TakeMarker(std::string* field) {
  for (auto [c, marker] : {std::pair{'#', Marker::kHash}, std::pair{'$', Marker::kDollar}}) {
    const std::size_t at = field->find(c);
    if (at != std::string::npos) {
      field->resize(at);
      return marker;
    }
  }
  if (!field->empty() && field->back() == '*') {
    field->pop_back();
    return Marker::kStar;
  }
  return Marker::kNone;
}

void TakeOpenObject(FieldReader& reader, OpenCommand* command) {
  command->objectId = reader.Take();
  command->marker = TakeMarker(&command->objectId);
}

void TakeOpenFields(FieldReader& reader, OpenCommand* command) {
  command->serverHost = reader.Take();
  command->user = reader.Take();
  command->language = reader.Take();
  command->accessLevel = std::atol(reader.Take().c_str());
  command->firstRelease = reader.Take();
  command->module = reader.Take();
  command->secondRelease = reader.Take();
  if (command->marker == Marker::kStar) {
    command->externalPath = reader.Take();
    command->opcPath = reader.Rest();
  } else {
    command->externalPath = reader.Rest();
  }
}

OpenCommand ParseOpenQuietly(std::string_view commandText) {
  FieldReader reader(commandText);
  OpenCommand command;
  TakeOpenObject(reader, &command);
  TakeOpenFields(reader, &command);
  return command;
}

CreateCommand ParseCreate(std::string_view commandText, std::function<void(int)> missing) {
  FieldReader reader(commandText, std::move(missing));
  CreateCommand c;
  c.instanceId = reader.Take();
  c.module = reader.Take();
  c.text3 = reader.Take();
  c.text4 = reader.Take();
  c.serverHost = reader.Take();
  c.text6 = reader.Take();
  c.instanceName = reader.Rest();
  return c;
}

DeleteCommand ParseDelete(std::string_view commandText, std::function<void(int)> missing) {
  FieldReader reader(commandText, std::move(missing));
  DeleteCommand d;
  d.instanceId = reader.Take();
  d.module = reader.Take();
  d.serverHost = reader.Rest();
  return d;
}

std::string ReleaseCodeText(long code) {
  switch (code) {
    case 0:
    case -1: return {};
    case -2: return "DDE init failed (DDE server is not active in Trimora.) ";
    case -3:
      return "DDE method not found (TRIMO object does not exist (has been deleted),QMT_RECALL:C is missing.)";
    case -4: return "No DDE channel open (No DDE channel open)";
    default: return "VB error codes (See in VB documentation)";
  }
}

}  // namespace qmtstarter
