// A real client core reaches a server core over a link of 100 ms round trip while hostile peers
// from 200 addresses open connections at 20 or 200 a second, each trying to hold a handshake slot
// in its own way: connecting and sending nothing, finishing TLS and falling silent, sending all of
// their first message but its last bytes and then a byte a second, or starting the hello answer
// and stalling. Plain text and TLS, IPv4 and IPv6. The client is connected within 5 s every time,
// and the server's memory stays bounded.
#include "support/HandshakeFlood.h"
#include "support/QtApplication.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct AdmissionCase
{
  bool tls;
  bool ipv6;
  AttackShape shape;
  int perSecond;
};

std::vector<AdmissionCase> admissionCases()
{
  std::vector<AdmissionCase> cases;
  for (const bool tls : {false, true}) {
    for (const bool ipv6 : {false, true}) {
      for (const AttackShape shape : {AttackShape::Idle, AttackShape::TlsFinishedSilent,
                                      AttackShape::TrickledHello, AttackShape::HelloAnswerStalled}) {
        // Without TLS there is nothing to finish before the hello.
        if (!tls && shape == AttackShape::TlsFinishedSilent) {
          continue;
        }
        for (const int perSecond : {20, 200}) {
          cases.push_back({tls, ipv6, shape, perSecond});
        }
      }
    }
  }
  return cases;
}

std::string describe(const AdmissionCase &c)
{
  static const char *const shapes[] = {"Idle", "TlsFinishedSilent", "TrickledHello", "HelloAnswerStalled"};
  return std::string(c.tls ? "Tls" : "Plain") + (c.ipv6 ? "V6" : "V4") + shapes[static_cast<int>(c.shape)] +
         std::to_string(c.perSecond) + "PerSecond";
}

std::string caseName(const ::testing::TestParamInfo<AdmissionCase> &info)
{
  return describe(info.param);
}

// The case by its name in test output, not as raw bytes.
void PrintTo(const AdmissionCase &c, std::ostream *out)
{
  *out << describe(c);
}

class HandshakeAdmissionTest : public ::testing::TestWithParam<AdmissionCase>
{
protected:
  void SetUp() override { ensureQtApplication("tolvane_e2e_tests"); }
};

TEST_P(HandshakeAdmissionTest, ARealClientOverASlowLinkIsConnectedWithinFiveSecondsDuringTheFlood)
{
  const AdmissionCase &c = GetParam();
  AdmissionRig rig(QStringLiteral(TOLVANE_CORE_PATH), c.tls, c.ipv6);
  ASSERT_TRUE(rig.ok()) << rig.error();
  ASSERT_TRUE(rig.startServer()) << rig.server().output();
  const long before = rig.serverResidentKiB();
  {
    const std::unique_ptr<HandshakeFlood> flood = rig.flood(c.shape, c.perSecond);
    // Long enough for the flood at 200 a second to fill every slot and keep renewing them; at 20
    // a second the attackers hold what their time limits let them.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // Ten in a row, whether or not the flood keeps the slots full.
    for (int attempt = 0; attempt < 10; ++attempt) {
      const double took = rig.connectClient(5.0);
      EXPECT_GE(took, 0.0) << "attempt " << attempt << " not connected within 5 s\n"
                           << rig.client().output() << rig.server().output();
    }
    const long during = rig.serverResidentKiB();
    std::printf("%s: %llu hostile connections opened, %llu closed by the server; server memory %ld KiB "
                "before, %ld KiB during the flood\n",
                attackShapeName(c.shape), static_cast<unsigned long long>(flood->opened()),
                static_cast<unsigned long long>(flood->closedByServer()), before, during);
    ASSERT_GT(before, 0);
    // Whatever the flood does, the server holds a bounded number of unfinished connections.
    EXPECT_LT(during, before + 128 * 1024);
    // The flood was on: the hostile connections were made.
    EXPECT_GT(flood->opened(), static_cast<std::uint64_t>(c.perSecond));
  }
  EXPECT_TRUE(rig.server().running()) << rig.server().output();
}

INSTANTIATE_TEST_SUITE_P(Shapes, HandshakeAdmissionTest, ::testing::ValuesIn(admissionCases()), caseName);

} // namespace
