// The zone characteristics. Expected vertices come from
// expected_shapes.py, which works them out from the formulas on its own.
#include <cmath>
#include <cstdio>

#include "hexmire/Zone.h"
#include "hexmire_test_support.h"

namespace hexmire::testing {
namespace {

using Points = std::vector<std::pair<double, double>>;

constexpr const char* kZones = "C:\\Hexmire\\Hexmirezones.ini";

class ShapesTest : public HexmireTest {
 protected:
  // A zone "section" whose operation parameter has the value mode and whose
  // one figure (key) runs formula over parameters with the given numbers.
  // Text values (a label) are given as strings.
  CFigure* Figure(const std::string& formula, const std::vector<std::string>& params, int mode = 1,
                  const std::string& key = "5", const std::string& section = "Z") {
    std::string defs = "[P]\r\nMode=Mode\t" + std::to_string(mode) + "\r\n";
    std::string figure = formula;
    for (size_t i = 0; i < params.size(); ++i) {
      defs += "p" + std::to_string(i) + "=p\t" + params[i] + "\r\n";
      figure += "\tp" + std::to_string(i);
    }
    Put("Mod.ini", defs);
    EXPECT_GT(set_.LoadParameterDefs("C:\\Hexmire\\Mod.ini"), 0);
    Put("Hexmirezones.ini", "[" + section + "]\r\nZoneID=1\r\nOperation=Mode\r\n" + key + "=" + figure + "\r\n");
    EXPECT_EQ(set_.ReadZonesCfg(kZones), 1);
    return plot_.m_figures.FindByName(section + "\t" + key);
  }
  static std::vector<std::string> Numbers(const std::vector<double>& values) {
    std::vector<std::string> out;
    for (double v : values) {
      char buffer[40];
      std::snprintf(buffer, sizeof buffer, "%.17g", v);
      out.push_back(buffer);
    }
    return out;
  }
  CFigure* Figure(const std::string& formula, const std::vector<double>& params, int mode = 1,
                  const std::string& key = "5", const std::string& section = "Z") {
    return Figure(formula, Numbers(params), mode, key, section);
  }
  const CZone& ZoneOf(const std::string& section = "Z") { return *set_.FindZone(section); }

  static void ExpectPoints(const CFigure* f, const Points& expected, double tolerance = 1e-9) {
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->m_world.GetSize(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
      const WorldPoint* p = f->m_world.GetAt(static_cast<int>(i));
      EXPECT_NEAR(p->x, expected[i].first, tolerance) << "point " << i;
      EXPECT_NEAR(p->y, expected[i].second, tolerance) << "point " << i;
    }
  }
};

// atan(X / R) = 80 degrees.
const std::vector<double> kLine80 = {11.342563639235, 2.0};

TEST_F(ShapesTest, PlotterPiAndItsFactors) {
  EXPECT_EQ(kDegToRad, 0.017453292519944444);
  EXPECT_EQ(kRadToDeg, 57.29577951307855);
  EXPECT_EQ(FixedAngle(30), 0.5235987755983333);
  EXPECT_EQ(FixedAngle(100), 1.7453292519944446);
  EXPECT_EQ(FixedAngle(120), 2.0943951023933334);
  EXPECT_EQ(90 * kDegToRad, kRightAngle);
}

TEST_F(ShapesTest, DistanceZonesInTheirModes) {
  struct Row {
    const char* formula;
    int mode;
    std::vector<double> params;  // p[0] .. p[6] (p[7] for ZMPEL)
    Points expected;
  };
  const double x = kLine80[0], r = kLine80[1];
  const Row rows[] = {
      // Reactance 2 x 4, resistive half-width 6: the parallelogram.
      {"ZMPPL", 1, {1, x, r, 4, 6, 15, 115},
       {{7.41061584567, 8}, {-4.58938415433, 8}, {-7.41061584567, -8}, {4.58938415433, -8}, {7.41061584567, 8}}},
      // Mode 2: through the origin, 5 points.
      {"ZMPPL", 2, {1, x, r, 4, 6, 15, 115},
       {{0, 0}, {-3.73046126524, 8}, {7.41061584567, 8}, {5.72930920664, -1.53516377511}, {0, 0}}},
      // Mode 3: the mirror image through the origin.
      {"ZMPPL", 3, {1, x, r, 4, 6, 15, 115},
       {{0, 0}, {3.73046126524, -8}, {-7.41061584567, -8}, {-5.72930920664, 1.53516377511}, {0, 0}}},
      // Small reach against the resistance: cut at -X, 6 points.
      {"ZMPPP", 2, {1, x, r, 1, 12, 15, 115},
       {{0, 0}, {-0.466307658155, 1}, {6.17632698071, 1}, {5.82367301929, -1}, {3.73205080757, -1}, {0, 0}}},
      // Small resistance: the corner point, 6 points.
      {"ZMPEP", 2, {1, x, r, 8, 2, 15, 115},
       {{0, 0},
        {-1.45123723483, 3.11218829339},
        {-0.589384154332, 8},
        {3.41061584567, 8},
        {1.90976973555, -0.511721258369},
        {0, 0}}},
      // Loop reach (2 x 8 + 20) / 3 = 12; p[7] = 0 puts the left side at 90 degrees.
      {"ZMPEL", 2, {1, 8, 1.4, 20, 5, 6, 15, 0},
       {{0, 0}, {0, 12}, {8.6, 12}, {5.67077918122, -1.51948070206}, {0, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.formula) + " mode " + std::to_string(row.mode));
    const CFigure* f = Figure(row.formula, row.params, row.mode);
    ExpectPoints(f, row.expected, 1e-9);
    EXPECT_EQ(f->m_operationValue, 1);
    EXPECT_EQ(ZoneOf().m_shapeKind, 0);
    EXPECT_EQ(ZoneOf().m_failed, 0);
  }
}

TEST_F(ShapesTest, ZeroCheckFailsTheZone) {
  // The directional angle p[5] is 0.
  const CFigure* f = Figure("ZMPPL", std::vector<double>{1, kLine80[0], kLine80[1], 4, 6, 0, 115}, 2);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->m_operationValue, 0);
  EXPECT_EQ(ZoneOf().m_failed, 1);
  EXPECT_EQ(ZoneOf().IsActive(), 0);
  // Zero loop resistance in ZMPEL: told, then 0.02 is used and the build goes on.
  ExpectBoxes(1);
  f = Figure("ZMPEL", std::vector<double>{1, 8, 3, 20, -6, 6, 15, 115}, 1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Error: Z ZM-R"}));
  EXPECT_EQ(f->m_operationValue, 1);
  EXPECT_NEAR(f->m_world.GetAt(0)->x, 12 * 0.02 / 12 + 6, 1e-9);  // g = XL cos / sin of atan(12 / 0.02)
}

TEST_F(ShapesTest, LoadZone) {
  const Points key5 = {{8660.25403784, 5000},       {17.3205080757, 10},         {18.2709091529, 8.13473286152},
                       {19.0211303259, 6.1803398875}, {19.5629520147, 4.15823381636}, {19.8904379074, 2.09056926535},
                       {20, 0},                       {19.8904379074, -2.09056926535}, {19.5629520147, -4.15823381636},
                       {19.0211303259, -6.1803398875}, {18.2709091529, -8.13473286152}, {17.3205080757, -10},
                       {8660.25403784, -5000}};
  set_.m_loadZoneMode = 1;
  set_.m_argLd = 30;
  set_.m_rLd = 10;
  // Key 5 (phase to phase, per loop) doubles RLd; key 6 does not.
  ExpectPoints(Figure("Ld", std::vector<double>{1, 99, 99, 1, 1}, 1, "5", "Load"), key5, 1e-7);
  EXPECT_EQ(plot_.m_figures.FindByName("Load\t5")->m_labelSuffix, " ");
  const CFigure* f = Figure("Ld", std::vector<double>{1, 99, 99, 1, 1}, 1, "6", "Load");
  ASSERT_EQ(f->m_world.GetSize(), 13);
  EXPECT_NEAR(f->m_world.GetAt(6)->x, 10, 1e-12);

  // From the parameters (mode 0), reverse (s = 3), factor 2 / 1.
  set_.m_loadZoneMode = 0;
  f = Figure("Ld", std::vector<double>{3, 30, 40, 1, 2}, 1, "9");
  ExpectPoints(f,
               {{-8660.25403784, -5000}, {-69.2820323028, -40}, {-73.0836366114, -32.5389314461},
                {-76.0845213036, -24.72135955}, {-78.2518080587, -16.6329352654}, {-79.5617516295, -8.36227706141},
                {-80, 0}, {-79.5617516295, 8.36227706141}, {-78.2518080587, 16.6329352654},
                {-76.0845213036, 24.72135955}, {-73.0836366114, 32.5389314461}, {-69.2820323028, 40},
                {-8660.25403784, 5000}},
               1e-7);
  EXPECT_EQ(ZoneOf().m_shapeKind, 1);
  // A zero factor parameter is told and counts as 0.02.
  ExpectBoxes(1);
  f = Figure("Ld", std::vector<double>{1, 30, 40, 0, 0.02}, 1, "9");
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Error: Ld-K"}));
  EXPECT_NEAR(f->m_world.GetAt(6)->x, 40, 1e-12);
}

TEST_F(ShapesTest, HighSpeedZone) {
  // X 5 below R 8: the arc ends on the lower directional line.
  const CFigure* f = Figure("HSPEP", std::vector<double>{1, 15, 115, 5, 8});
  ASSERT_EQ(f->m_world.GetSize(), 24);
  const WorldPoint* last = f->m_world.GetAt(21);
  EXPECT_NEAR(last->x, 4.82962913145, 1e-9);
  EXPECT_NEAR(last->y, -1.29409522551, 1e-9);
  EXPECT_NEAR(f->m_world.GetAt(22)->x, last->x, 1e-12);
  EXPECT_NEAR(f->m_world.GetAt(1)->x, -2.1130913087, 1e-9);
  EXPECT_NEAR(f->m_world.GetAt(1)->y, 4.53153893518, 1e-9);
  // X 10 above R 8: the arc ends where it meets R, then the corner on R.
  f = Figure("HSPEP", std::vector<double>{1, 15, 115, 10, 8});
  EXPECT_NEAR(f->m_world.GetAt(21)->x, 8, 1e-9);
  EXPECT_NEAR(f->m_world.GetAt(21)->y, 6, 1e-9);
  EXPECT_NEAR(f->m_world.GetAt(22)->y, -2.14359353945, 1e-9);
  EXPECT_EQ(ZoneOf().m_shapeKind, 1);
  // Built only when the zone mode is 1 or equals s; otherwise no points, not failed.
  f = Figure("HSPEP", std::vector<double>{3, 15, 115, 10, 8}, 2);
  EXPECT_EQ(f->m_world.GetSize(), 0);
  EXPECT_EQ(f->m_operationValue, 0);
  EXPECT_EQ(ZoneOf().m_failed, 0);
}

TEST_F(ShapesTest, GeneralFaultCriteriaClampAtTheForwardReach) {
  // a x T = 5.77 is above the forward reach 4: P0 = (a, c) and P1 = P2.
  ExpectPoints(Figure("GFCPEP", std::vector<double>{1, 10, 12, 4, 20, 30}),
               {{10, 4}, {6.92820323027, 4}, {6.92820323027, 4}, {-10, 4}, {-10, -5.7735026919},
                {-12, -6.92820323028}, {-12, -20}, {10, -20}, {10, 4}},
               1e-9);
  EXPECT_EQ(ZoneOf().m_shapeKind, 2);
}

TEST_F(ShapesTest, ThreePhaseSelection) {
  struct Row {
    const char* formula;
    double s;
    std::vector<double> params;
    int kind;
    Points expected;
  };
  const Row rows[] = {
      {"PHS3L", 1, {10, 8, 20, 60}, 1,
       {{3.73239930153, 28.8215684081}, {-12.2676006985, 19.5839641011}, {-3.73239930153, -28.8215684081},
        {12.2676006985, -19.5839641011}, {3.73239930153, 28.8215684081}}},
      {"PHS3P", 1, {10, 8, 20, 60}, 1,
       {{1.86619965076, 14.4107842041}, {-6.13380034924, 9.79198205055}, {-1.86619965076, -14.4107842041},
        {6.13380034924, -9.79198205055}, {1.86619965076, 14.4107842041}}},
      // The first point moves down its ray: 4 points.
      {"PHS3L", 2, {10, 8, 20, 60}, 2, {{0, 0}, {6.75223702997, 11.6952176007}, {9.41890369664, -3.428200585}, {0, 0}}},
      {"PHS3L", 3, {1, 30, 20, 60}, 2,
       {{0, 0}, {-2.30940107676, -4}, {-29.5732399302, -19.7407847012}, {-35.3208888624, 12.8557521937}, {0, 0}}},
      {"PHS3P", 2, {2, 60, 20, 60}, 2,
       {{0, 0}, {2.30940107676, 4}, {29.5732399302, 19.7407847012}, {35.3208888624, -12.8557521937}, {0, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.formula) + " s " + std::to_string(row.s));
    std::vector<double> params = {row.s};
    params.insert(params.end(), row.params.begin(), row.params.end());
    ExpectPoints(Figure(row.formula, params), row.expected, 1e-8);
    EXPECT_EQ(ZoneOf().m_shapeKind, row.kind);
  }
}

TEST_F(ShapesTest, OtherFamilies) {
  struct Row {
    const char* formula;
    std::vector<double> params;
    int kind;
    Points expected;
  };
  const double c70 = 40 * std::cos(70 * kDegToRad) / std::sin(70 * kDegToRad);
  const Row rows[] = {
      {"PSD", {1, 50, 60, 120, 120, 0, 1}, 2, {{72, 60}, {-72, 60}, {-72, -60}, {72, -60}, {72, 60}}},
      {"LRPEPPPP", {1, 19.7, 3.47}, 1, {{0, 0}, {3.47, 19.7}}},
      {"LRPPL", {1, 19.7, 3.47}, 1, {{0, 0}, {6.94, 39.4}}},
      {"LRPEL", {3, 19.7, 3.47, 78.79, 13.89}, 1, {{0, 0}, {-(3.47 + (13.89 - 3.47) / 3), -(19.7 + (78.79 - 19.7) / 3)}}},
      {"ZDIRPPP", {1, 60, 40}, 1, {{20, 30}, {-20, 30}, {-20, -30}, {20, -30}, {20, 30}}},
      {"ZDIRPEL", {1, 60, 40, 20}, 1, {{40, 80}, {-40, 80}, {-40, -80}, {40, -80}, {40, 80}}},
      {"ZDIRAngles", {1, 15, 115}, 1,
       {{-4226.18261741, 9063.07787037}, {0, 0}, {9659.25826289, -2588.19045103}}},
      // Phase selection, non-directional: 2 x 20 reach, 30 half-width at 70 degrees.
      {"PHSPPL", {1, 20, 30, 15, 115}, 1, {{c70 + 30, 40}, {c70 - 30, 40}, {-30 - c70, -40}, {30 - c70, -40}, {c70 + 30, 40}}},
      {"PHSPEL", {1, 30, 60, 25, 15, 115}, 1, {{25, 40}, {-25, 40}, {-25, -40}, {25, -40}, {25, 40}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.formula);
    ExpectPoints(Figure(row.formula, row.params), row.expected, 1e-6);
    EXPECT_EQ(ZoneOf().m_shapeKind, row.kind);
  }
  // Directional phase selection is kind 2 and goes through the origin.
  const CFigure* f = Figure("PHSPEP", std::vector<double>{2, 20, 30, 15, 115});
  EXPECT_EQ(ZoneOf().m_shapeKind, 2);
  EXPECT_EQ(f->m_world.GetAt(0)->x, 0);
  EXPECT_EQ(f->m_operationValue, 2);
}

TEST_F(ShapesTest, PowerSwingFigureIsLabelledByItsSixthParameter) {
  const CFigure* f = Figure("PSD", std::vector<std::string>{"1", "50", "60", "120", "120", "Outer zone", "1"}, 1, "7",
                            "PSD");
  EXPECT_EQ(f->m_labelSuffix, " Outer zone");
  EXPECT_EQ(f->GetOperationText(), "");
  EXPECT_EQ(f->m_nextToLastParameter, 0);  // "Outer zone" reads as 0
  EXPECT_EQ(f->m_lastParameter, 1);
}

TEST_F(ShapesTest, UnknownFormulaIsReported) {
  ExpectBoxes(1);
  const CFigure* f = Figure("ZMXYZ", std::vector<double>{1, 2, 3});
  auto shown = automation::Transcript();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "No formula found");
  EXPECT_EQ(shown[0].type & MB_ICONMASK, MB_ICONERROR);
  EXPECT_EQ(f->m_world.GetSize(), 0);
  EXPECT_EQ(f->m_operationValue, 0);
}

TEST_F(ShapesTest, ZoneModeTakesTheSecondOperationAndTheMask) {
  // Operation 1 x (second operation 2 + 1) = 3: reverse.
  Put("Mod.ini", "[P]\r\nOne=x\t1\r\nTwo=x\t2\r\nX=x\t8\r\nR=x\t6\r\nLx=x\t11.342563639235\r\nLr=x\t2\r\n"
                 "A=x\t15\r\nB=x\t115\r\nMask=x\t2\r\n");
  ASSERT_GT(set_.LoadParameterDefs("C:\\Hexmire\\Mod.ini"), 0);
  Put("Hexmirezones.ini",
      "[Rev]\r\nZoneID=1\r\nOperation=One\r\nOperation2=Two\r\n5=ZMPPP\tOne\tLx\tLr\tX\tR\tA\tB\r\n"
      "[Masked]\r\nZoneID=1\r\nOperation=One\r\nOperationMask=Mask\r\n5=ZMPPP\tOne\tLx\tLr\tX\tR\tA\tB\r\n");
  ASSERT_EQ(set_.ReadZonesCfg(kZones), 2);
  EXPECT_LT(plot_.m_figures.FindByName("Rev\t5")->m_world.GetAt(1)->y, 0);  // mirrored
  // Bit 1 of the mask 2 is set: mode 1, the parallelogram (its first point is no origin).
  EXPECT_NE(plot_.m_figures.FindByName("Masked\t5")->m_world.GetAt(0)->x, 0);
}

}  // namespace
}  // namespace hexmire::testing
