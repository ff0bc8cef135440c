#pragma once
// The IEC 61850 / TCP bridge as the bus link sees it: a line handed over
// instead of the port, and the bridge's last reply text.
#include <string>

// 1 when the bridge took the line and answered; 0 when it refused it.
int MVOpc_Request(const std::string& line, int logFlag, const std::string& protocol);
// The bridge's last reply text.
const std::string& MVOpc_GetReplyBuffer();

// Creates the IEC 61850 client component for the unit; 1/0.
int MVOpc_CreateBridge();
// Copies the unit's "System.xml" into the folder of `OPCServerPath`; 1/0.
int MVOpc_Initiate();
// Ends the component's connection and releases it.
void MVOpc_Release();
