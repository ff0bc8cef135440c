#pragma once
// The 24-character local time of the upload program's logs, the standard
// calendar text without its line end: "Fri Mar  5 10:05:07 2004".
#include <string>

std::string MVLog_TimeText();
