#pragma once
// The topic definition dialog TOPIC_DEF: a new topic (name editable) or an
// existing one, checked in order on OK and written as its "Topic" section.
#include <string>

#include "platform/base/win_types.h"
#include "platform/session/handles.h"

namespace qrbbus {

class ConfigDialogs;

inline constexpr int kTopicDialog = 15001;
inline constexpr int kTopicApplication = 140;
inline constexpr int kTopicName = 141;
inline constexpr int kTopicInterface = 142;
inline constexpr int kTopicSlave = 143;
inline constexpr int kTopicTelephone = 144;
inline constexpr int kTopicUpdateInterval = 145;
inline constexpr int kTopicTelephoneLabel = 146;
inline constexpr int kTopicHelp = 3;

// Shows the dialog; true when the topic was written.
bool TopicDialog(HWND owner, ConfigDialogs& dialogs, const std::string& name, bool isNew);
void RegisterTopicDialog();

}  // namespace qrbbus
