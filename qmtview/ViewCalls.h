#pragma once
// The host's side of the view control: the dispatch ids of its members and
// events, and calls with every argument by reference, as the control's
// interface declares them (texts are Windows-1252, numbers 32-bit).
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/control_host.h"

namespace qmtview {

// Members of _QmtViewCtl.
inline constexpr DISPID kDispAddNode = 0x6003001A;
inline constexpr DISPID kDispSetNodeText = 0x6003001B;
inline constexpr DISPID kDispExpandNode = 0x6003001C;
inline constexpr DISPID kDispClearNode = 0x6003001D;
inline constexpr DISPID kDispRemoveNode = 0x6003001E;
inline constexpr DISPID kDispClearTree = 0x6003001F;
inline constexpr DISPID kDispSetSplitter = 0x60030020;
inline constexpr DISPID kDispAddParameter = 0x60030021;
inline constexpr DISPID kDispSetParameterValue = 0x60030022;
inline constexpr DISPID kDispSetTitles = 0x60030023;
inline constexpr DISPID kDispSelectView = 0x60030024;
inline constexpr DISPID kDispClearForm = 0x60030025;
inline constexpr DISPID kDispUpdate = 0x60030026;
inline constexpr DISPID kDispCheckParameters = 0x60030027;
inline constexpr DISPID kDispLanguage = 0x68030001;
inline constexpr DISPID kDispViewType = 0x68030000;
inline constexpr DISPID kDispHasWritableParameter = 0x68030028;
// Events of __QmtViewCtl.
inline constexpr DISPID kDispNodeClick = 1;
inline constexpr DISPID kDispNodeExpand = 2;
inline constexpr DISPID kDispParameterChanged = 3;
inline constexpr DISPID kDispException = 4;

using ViewArg = std::variant<std::string, long>;

// Calls a member of the hosted control; flags DISPATCH_PROPERTYPUT passes the
// last argument as the value. Failures as HostedControl::Invoke.
HRESULT CallView(tqv::ui::HostedControl& control, DISPID member, const std::vector<ViewArg>& args,
                 VARIANT* result = nullptr, WORD flags = DISPATCH_METHOD);

}  // namespace qmtview
