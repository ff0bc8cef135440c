// Measuring axes: their places, the read-outs, hits and drags.
#include <gtest/gtest.h>

#include "zentrix/app/tests/zx_window_fixture.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_measure.h"
#include "zentrix/app/zx_wincmd.h"

namespace zxtest {
namespace {

// Returns the text of a read-out beneath ".GrDiverse." in window 1; once measuring is off it is
// empty (see the test switching off below).
std::string ReadOut(const char* name) { return ZXkitGetText(ZXwinObject(1, std::string(".GrDiverse.") + name), DM_Attr::text); }

TEST_F(WindowTest, AxesSitAtAQuarterAndThreeQuartersAndReadTimeAndAngle) {
  ASSERT_EQ(Open(1, "REC", SineRecording(1000)), 1);
  ASSERT_EQ(DistWinMeasure(1), 1);
  const ZXmeasure* m = ZXmeasureOf(1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->on, 1);
  // Axes are placed 24 and 72 samples after the first visible sample: with first = 1 that gives 25
  // and 73.
  EXPECT_EQ(m->axis1, 25);
  EXPECT_EQ(m->axis2, 73);
  // 73 - 25 = 48 samples at 1000 samples/s gives 48 ms; at 50 Hz one period is 20 samples, so 48 /
  // 20 * 360 gives 864 degrees.
  EXPECT_EQ(ReadOut("StTimeVal"), "48 ms");
  EXPECT_EQ(ReadOut("StAngleVal"), "864\xB0");
  // Axes 20 samples apart at 1000/s and 50 Hz: 20 ms and a full period.
  const int x45 = kL + (45 - 1) * (kW - kL) / 97 + 1;
  ZXmeasureDrag(1, 2, kW, x45);
  ASSERT_EQ(m->axis2, 45);
  EXPECT_EQ(ReadOut("StTimeVal"), "20 ms");
  EXPECT_EQ(ReadOut("StAngleVal"), "360\xB0");
  // Axis 2 left of axis 1: negative read-outs.
  ZXmeasureDrag(1, 2, kW, kL + 1);
  EXPECT_EQ(m->axis2, 1);
  EXPECT_EQ(ReadOut("StTimeVal"), "-24 ms");
}

TEST_F(WindowTest, ADragLeftOfTheCurvesDoesNothingAndHitsNeedMeasuring) {
  ASSERT_EQ(Open(1, "REC", SineRecording(1000)), 1);
  EXPECT_EQ(ZXmeasureIsOn(1), 0);
  const int x25 = kL + static_cast<int>((25 - 1) * static_cast<double>(kW - kL) / 96);
  EXPECT_EQ(ZXmeasureHit(1, 1, kW, x25), 0);  // measuring off: never
  DistWinMeasure(1);
  EXPECT_EQ(ZXmeasureHit(1, 1, kW, x25), 1);
  EXPECT_EQ(ZXmeasureHit(1, 1, kW, x25 + 20), 0);
  // A press left of kL is outside the curves, so axis 1 keeps 25.
  ZXmeasureDrag(1, 1, kW, kL - 5);
  EXPECT_EQ(ZXmeasureOf(1)->axis1, 25);
}

TEST_F(WindowTest, SwitchingOffAndOnPlacesTheAxesAnew) {
  ASSERT_EQ(Open(1, "REC", SineRecording(1000)), 1);
  DistWinMeasure(1);
  ZXmeasureDrag(1, 1, kW, kL + 300);
  ASSERT_NE(ZXmeasureOf(1)->axis1, 25);
  DistWinMeasure(1);
  EXPECT_EQ(ZXmeasureOf(1)->on, 0);
  EXPECT_EQ(ReadOut("StTimeVal"), "");
  // Moving the first visible sample before switching on again shows the placement is relative to
  // it: 101 + 24 = 125 and 101 + 72 = 173.
  ZXwinFind(1)->first = 101;
  DistWinMeasure(1);
  EXPECT_EQ(ZXmeasureOf(1)->axis1, 125);
  EXPECT_EQ(ZXmeasureOf(1)->axis2, 173);
  // Closing the window releases the slot.
  ASSERT_EQ(DistWinClose(1), 1);
  EXPECT_EQ(ZXmeasureOf(1), nullptr);
}

}  // namespace
}  // namespace zxtest
