#pragma once
// The main window's menu "PROTMENU", its command numbers, the system
// commands the server accepts and the about box ABOUT_BOX.
namespace qrbbus {

inline constexpr int kMenuInterfaces = 210;
inline constexpr int kMenuTopics = 211;
inline constexpr int kMenuServerParameters = 212;
inline constexpr int kMenuShowEvents = 220;
inline constexpr int kMenuShowErrors = 221;
inline constexpr int kMenuShowSend = 222;
inline constexpr int kMenuShowReceive = 223;
inline constexpr int kMenuDisplayStations = 224;
inline constexpr int kMenuDisplayPoints = 225;
inline constexpr int kMenuHelpIndex = 32000;
inline constexpr int kMenuUsingHelp = 32001;
inline constexpr int kMenuAbout = 32002;

// System commands: suspend, resume, repaint at the next tick.
inline constexpr unsigned kSysSuspend = 200;
inline constexpr unsigned kSysResume = 201;
inline constexpr unsigned kSysRepaint = 205;

inline constexpr int kAboutBox = 12001;
inline constexpr int kAboutVersionControl = 180;

// Registers "PROTMENU" and ABOUT_BOX with the toolkit.
void RegisterServerResources();

}  // namespace qrbbus
