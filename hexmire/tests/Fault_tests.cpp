// Fault files and the loop impedances of a fault.
#include <cmath>

#include "hexmire_test_support.h"

namespace hexmire::testing {
namespace {

using FaultTest = HexmireTest;

constexpr const char* kBalanced = "57.7\t0\t57.7\t-120\t57.7\t120\t1\t-60\t1\t180\t1\t60";

TEST_F(FaultTest, BalancedFaultGivesItsLoopImpedances) {
  Put("faults.ini", std::string("[Other]\r\nx=1\r\n[Faults]\r\nBalanced=") + kBalanced +
                        "\r\nSecond=" + kBalanced + "\r\nStop=\r\nAfter=" + kBalanced + "\r\n");
  ASSERT_EQ(set_.ReadFaults("C:\\Hexmire\\faults.ini"), 1);
  ASSERT_EQ(plot_.m_faults.GetSize(), 2);  // reading stops at the empty value
  const CFault* f = plot_.m_faults.GetAt(0);
  EXPECT_EQ(f->m_name, "Balanced");
  EXPECT_EQ(f->m_colour, 255u);
  EXPECT_EQ((std::vector<int>(f->m_loopFlags, f->m_loopFlags + kLoops)), (std::vector<int>{1, 0, 0, 1, 0, 0}));
  // Every loop: 57.7 ohm at 60 degrees.
  for (int loop = 0; loop < kLoops; ++loop) {
    EXPECT_NEAR(f->m_loopR[loop], 28.85, 0.005) << loop;
    EXPECT_NEAR(f->m_loopX[loop], 49.97, 0.005) << loop;
  }
  EXPECT_NEAR(std::hypot(f->m_loopR[3], f->m_loopX[3]), 57.7, 1e-9);
}

TEST_F(FaultTest, MissingNumbersGiveZeroCurrents) {
  Put("faults.ini", "[Faults]\r\nShort=57.7\t0\t57.7\t-120\t57.7\t120\r\n");
  // Three phase currents of 0, then three loop currents Ia - Ib of exactly 0.
  ExpectBoxes(6);
  ASSERT_EQ(set_.ReadFaults("C:\\Hexmire\\faults.ini"), 1);
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 6u);
  EXPECT_EQ(boxes[0], "Wrong fault parameters");
  const CFault* f = plot_.m_faults.GetAt(0);
  EXPECT_EQ(f->m_phasors[3], 0.001);  // stored back
  EXPECT_NEAR(f->m_loopR[0], 57700, 1e-6);
}

TEST_F(FaultTest, PhaseToPhasePointDoublesPerLoop) {
  CFault f;
  f.m_loopR[3] = 28.85;
  f.m_loopX[3] = 49.97;
  POINT perLoop = f.LoopToDevice(3, 2, 1 | 4);
  POINT perPhase = f.LoopToDevice(3, 2, 1 | 8);
  EXPECT_EQ(perLoop.x, 115);   // trunc(2 x 28.85 x 2)
  EXPECT_EQ(perLoop.y, -199);  // trunc(-(2 x 49.97 x 2))
  EXPECT_EQ(perPhase.x, 57);
  EXPECT_EQ(perPhase.y, -99);
  f.m_loopR[0] = 28.85;
  EXPECT_EQ(f.LoopToDevice(0, 2, 2 | 4).x, 57);  // phase to earth never doubles
}

TEST_F(FaultTest, UnreadableFileEmptiesTheList) {
  Put("faults.ini", std::string("[Faults]\r\nA=") + kBalanced + "\r\n");
  ASSERT_EQ(set_.ReadFaults("C:\\Hexmire\\faults.ini"), 1);
  EXPECT_EQ(set_.ReadFaults("C:\\Hexmire\\missing.ini"), 0);
  EXPECT_EQ(plot_.m_faults.GetSize(), 0);
  Put("empty.ini", "[Other]\r\nA=1\r\n");
  EXPECT_EQ(set_.ReadFaults("C:\\Hexmire\\empty.ini"), 1);
}

}  // namespace
}  // namespace hexmire::testing
