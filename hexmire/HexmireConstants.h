#pragma once
// Numbers the zone plotter's model shares with its frame and views: the
// plotter's value of pi and its angle factors (the figures are computed with
// these, not with the full double precision of pi), the menu ids and the
// text numbers the model asks for.
namespace hexmire {

// Pi as the plotter has always used it, and the factors derived from it.
inline constexpr double kPi = 3.14159265359;
inline constexpr double kDegToRad = kPi / 180;    // 0.017453292519944444
inline constexpr double kRadToDeg = 180 / kPi;    // 57.29577951307855
// Fixed angles of the formulas (30, 100, 120 degrees) are computed as
// degrees x pi / 180, which differs from the factor above in the last bit.
constexpr double FixedAngle(double degrees) { return degrees * kPi / 180; }
// The fallback of 90 degrees for a zero angle.
inline constexpr double kRightAngle = 1.570796326795;

// Table sizes of the plot model and the zone records.
inline constexpr int kMaxFigureDefs = 10;   // figure definitions of one zone
inline constexpr int kMaxZones = 100;       // zone selection table
inline constexpr int kMaxGroups = 100;      // group-shown table
inline constexpr int kMaxSets = 16;         // setting groups of a parameter
inline constexpr int kFixedGroups = 4;      // ZM, PHS, GFC, ZDIR
inline constexpr int kMenuGroups = 16;      // group items of the Zones menu
inline constexpr int kMaxZoomSteps = 101;   // undo stack of scale and origin

// Menu ids.
inline constexpr unsigned kIdSettingGroupFirst = 4120;  // + n: setting group n (0-based)
inline constexpr unsigned kIdGroupFirst = 4140;         // + g: zone group g
inline constexpr unsigned kIdGroupLast = 4155;
inline constexpr unsigned kIdMenuFirst = 5120;          // File, View, Zones, Setting Group, Tools, Help
inline constexpr int kZonesMenuPosition = 2;
inline constexpr int kSettingGroupMenuPosition = 3;

// Text numbers the model uses.
namespace text {
inline constexpr long kZdir = 104;
inline constexpr long kLineReference = 105;
inline constexpr long kPhs = 106;
inline constexpr long kSettingGroupFormat = 4105;  // "Setting Group %d"
inline constexpr long kPhE = 4114;
inline constexpr long kPhPh = 4115;
inline constexpr long kLoop = 4116;
inline constexpr long kPhase = 4117;
inline constexpr long kFixedGroupFirst = 4140;     // ZM, PHS, GFC, ZDIR
inline constexpr long kNoFormula = 4165;
inline constexpr long kNoMenuString = 4167;
inline constexpr long kNoHexmireIni = 4168;
inline constexpr long kErrorReadingConfig = 4169;
inline constexpr long kNotEnoughMemory = 4187;
inline constexpr long kLoopNameFirst = 4204;       // L1 .. L3-L1
inline constexpr long kLoad = 4230;
inline constexpr long kModuleChanged = 4240;
inline constexpr long kConfigFileFailed = 4241;
inline constexpr long kWrongFault = 4242;
inline constexpr long kNonRequested = 4243;
inline constexpr long kParameter = 4244;
inline constexpr long kAppName = 57344;            // caption of message boxes
}  // namespace text

}  // namespace hexmire
