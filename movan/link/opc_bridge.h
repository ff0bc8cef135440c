#pragma once
// The IEC 61850 bridge as the bus link sees it: the in-process component
// that serves units whose protocol is "IEC 61850", "TCP" or "FTP" at a
// directly connected station. A QRB request line is handed over instead of
// going to the port; the bridge's last reply text is read back.
#include <string>

// Starts COM for the thread.
void MVOpc_Initialise();
// Creates the bridge in-process and keeps its interface; 1/0.
int MVOpc_CreateBridge();
// Copies the unit folder's "System.xml" into the folder of the registry
// value `OPCServerPath`; 0 when the file is missing, the value cannot be
// read or the copy fails.
int MVOpc_Initiate();
// 1 when the bridge took the line and its result was 0; 0 for a refused
// line, a failed call (a negative HRESULT) or no bridge.
int MVOpc_Request(const std::string& line, int logFlag, const std::string& protocol);
// The bridge's last reply text (at most 255 characters).
const std::string& MVOpc_GetReplyBuffer();
// Why the bridge's last request failed, as the bridge said (its error
// information); empty when it said nothing.
const std::string& MVOpc_GetFailure();
// Ends the bridge's connection of the protocol; 1.
int MVOpc_Disconnect(const std::string& protocol);
// Releases the bridge and ends COM for the thread when it was started here.
void MVOpc_Release();

// The translation of a QRB request line into the bridge's IEC 61850 short
// form ("R0F:", "W0M29:5:"); "" for a line it cannot carry.
std::string MVOpc_IecRequestText(const std::string& line);
