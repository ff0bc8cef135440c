#pragma once
// The program's resources written in code: command, control and dialog
// numbers, menu 103 with its accelerators, menu 143 of the print preview,
// the tool bar's buttons and picture strip, the cursors, and the text
// numbers the frame, views and dialogs ask GetText for.
#include <vector>

#include "platform/ui/ui.h"

namespace hexmire {

namespace cmd {
// File
inline constexpr UINT kOpenFaults = 57601;
inline constexpr UINT kOpenConfig = 4136;
inline constexpr UINT kSaveConfig = 57603;
inline constexpr UINT kPageSetup = 57606;
inline constexpr UINT kPrintPreview = 57609;
inline constexpr UINT kPrint = 57607;
inline constexpr UINT kClipboard = 4166;
inline constexpr UINT kExportAll = 4254;
inline constexpr UINT kExit = 57665;
// View
inline constexpr UINT kFaultPoints = 4137;
inline constexpr UINT kLegend = 4203;
inline constexpr UINT kRCursors = 4239;
inline constexpr UINT kXCursors = 4238;
inline constexpr UINT kRevoke = 4139;
inline constexpr UINT kFaultsList = 4218;
inline constexpr UINT kPhPh = 4096;
inline constexpr UINT kPhE = 4097;
inline constexpr UINT kPerLoop = 4103;
inline constexpr UINT kPerPhase = 4104;
inline constexpr UINT kFullPlot = 4102;
inline constexpr UINT kStatusBar = 59393;
inline constexpr UINT kToolBar = 59392;
inline constexpr UINT kUndo = 4224;
inline constexpr UINT kRefresh = 4098;
// Zones, Setting Group (first ids of their ranges are in HexmireConstants.h)
inline constexpr UINT kListOfZones = 4138;
// Tools, Help
inline constexpr UINT kOptions = 4257;
inline constexpr UINT kLoadZone = 4235;
inline constexpr UINT kHelpFinder = 57667;
inline constexpr UINT kContextHelp = 57669;
inline constexpr UINT kHelp = 57670;
inline constexpr UINT kDefaultHelp = 57671;
inline constexpr UINT kAbout = 4101;
// Context menu of the plot view
inline constexpr UINT kObjectName = 4107;
inline constexpr UINT kFormat = 4108;
inline constexpr UINT kExcludeZone = 138;
inline constexpr UINT kToggleFigure = 4106;
inline constexpr UINT kShowZoneFigures = 139;
inline constexpr UINT kIntersect = 32838;
inline constexpr UINT kExportRio = 4249;
inline constexpr UINT kLoopFirst = 4204;  // + loop 0..5 (the handler takes up to 4216)
inline constexpr UINT kLoopLast = 4216;
inline constexpr UINT kAuto = 4217;
// Menu 143 of the print preview frame
inline constexpr UINT kPreviewFile = 65535;
}  // namespace cmd

// Status bar panes after the message pane.
namespace pane {
inline constexpr UINT kModule = 59145;
inline constexpr UINT kUnit = 59144;
inline constexpr UINT kCoordinates = 59143;
inline constexpr UINT kClock = 59142;
}  // namespace pane

// Dialogs and resources by number.
namespace res {
inline constexpr WORD kMainMenu = 103;  // also the accelerators, tool bar and icon
inline constexpr WORD kPreviewMenu = 143;
inline constexpr WORD kAboutDialog = 100;
inline constexpr WORD kListDialog = 135;
inline constexpr WORD kFormatDialog = 136;
inline constexpr WORD kOptionsDialog = 140;
inline constexpr WORD kLegendDialog = 147;
inline constexpr WORD kLoadDialog = 150;
inline constexpr WORD kRioCutDialog = 154;
inline constexpr WORD kStcndDialog = 155;
inline constexpr WORD kPanCursor = 148;
inline constexpr WORD kDragCursor = 151;
inline constexpr WORD kOverCursor = 152;
}  // namespace res

// Text numbers of the frame, views and dialogs (the model's are in
// HexmireConstants.h).
namespace text {
inline constexpr long kVersion = 2104;
inline constexpr long kConfigRead = 4113;
inline constexpr long kImageStored = 4112;
inline constexpr long kNoTimers = 4118;
inline constexpr long kSelectZones = 4160;
inline constexpr long kSelectFigures = 4161;
inline constexpr long kBackground = 4162;
inline constexpr long kFormatItem = 4163;
inline constexpr long kExcludeZone = 4164;
inline constexpr long kStyleGroup = 4170;
inline constexpr long kApplyTo = 4171;
inline constexpr long kApplyFigure = 4172;
inline constexpr long kApplyZone = 4173;
inline constexpr long kApplyAll = 4174;
inline constexpr long kTooDark = 4175;
inline constexpr long kFormatBackground = 4176;
inline constexpr long kFormatFigure = 4177;
inline constexpr long kColour = 4178;
inline constexpr long kOhmsPerLoop = 4179;
inline constexpr long kOhmsPerPhase = 4180;
inline constexpr long kPrintAndClipboard = 4181;
inline constexpr long kOptions = 4182;
inline constexpr long kOutputLegend = 4183;
inline constexpr long kAboutTitle = 4184;
inline constexpr long kAboutText = 4185;
inline constexpr long kAboutCaption = 4186;
inline constexpr long kWidth = 4188;
inline constexpr long kStyle = 4189;
inline constexpr long kOk = 4190;
inline constexpr long kCancel = 4191;
inline constexpr long kPreview = 4192;
inline constexpr long kSelectAll = 4193;
inline constexpr long kUnselectAll = 4194;
inline constexpr long kBeside = 4195;
inline constexpr long kBelow = 4196;
inline constexpr long kLegendPosition = 4197;
inline constexpr long kOpenFaultData = 4198;
inline constexpr long kFaultsFilter = 4199;
inline constexpr long kIniFilter = 4200;
inline constexpr long kExcludeFigure = 4201;
inline constexpr long kShowZoneFigures = 4202;
inline constexpr long kAuto = 4217;
inline constexpr long kChooseFaults = 4219;
inline constexpr long kFormatFault = 4220;
inline constexpr long kNoFiles = 4221;
inline constexpr long kNoLanguageLibrary = 4222;
inline constexpr long kLanguageNotSupported = 4223;
inline constexpr long kShowFigure = 4225;
inline constexpr long kStyleColumn = 4226;
inline constexpr long kFigureNameColumn = 4227;
inline constexpr long kClipboardFailed = 4228;
inline constexpr long kManualInput = 4231;
inline constexpr long kInputSource = 4232;
inline constexpr long kLoadReach = 4233;
inline constexpr long kLoadAngle = 4234;
inline constexpr long kNoHelp = 4237;
inline constexpr long kIntersectFigure = 4245;
inline constexpr long kSaveRioFile = 4246;
inline constexpr long kRioFilter = 4247;
inline constexpr long kRioFiles = 4248;
inline constexpr long kExportRioItem = 4249;
inline constexpr long kRioTemplateError = 4250;
inline constexpr long kIntersectFailed = 4251;
inline constexpr long kNoCuttingZone = 4252;
inline constexpr long kFigureCreated = 4253;
inline constexpr long kOhmsPhaseUnit = 4255;
inline constexpr long kDegrees = 4256;
inline constexpr long kChooseCutZone = 4258;
inline constexpr long kRioCutCaption = 4259;
inline constexpr long kDoNotCut = 4260;
inline constexpr long kStcndCaption = 4261;
inline constexpr long kStcndI = 4262;
inline constexpr long kStcndZ = 4263;
inline constexpr long kStyleNameFirst = 6144;  // Solid .. Dash-Dot-Dot
// The page margins leave no room (own text of this build).
inline constexpr long kNoDrawingArea = 4264;
// An STCND row left without a choice (own text of this build).
inline constexpr long kStcndRowMissing = 4265;
// The standard messages of a value that is no number or out of range.
inline constexpr long kEnterNumber = 61715;
inline constexpr long kEnterNumberBetween = 61714;
inline constexpr long kReady = 57345;
// Texts that only size the status panes.
inline constexpr long kPaneModule = 59145;
inline constexpr long kPaneUnit = 59144;
inline constexpr long kPaneCoordinates = 59143;
inline constexpr long kPaneClock = 59142;
}  // namespace text

// Menu 103 with the texts of the resource (the frame translates them when
// a text server runs) and the accelerator table 103.
HMENU BuildMainMenu();
HMENU BuildPreviewMenu();
HACCEL MainAccelerators();

// The tool bar: commands in order, 0 for a separator; the picture strip
// holds one 16 x 16 picture per command, in that order.
const std::vector<UINT>& ToolBarCommands();
HBITMAP ToolBarPictures();

// The cursors of the views (recorded only).
HCURSOR ViewCursor(WORD id);

}  // namespace hexmire
