// The messages between the viewers' window and its drawing process, as the
// receiving side reads them: whole records of their stated length, one
// descriptor at most, numbers held to their range, pixels in a sealed file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "display/gl_viewer_protocol.h"

namespace lentiva::glview {
namespace {

struct Pair {
  int a = -1, b = -1;
  Pair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
    a = fds[0];
    b = fds[1];
  }
  ~Pair() {
    if (a >= 0) ::close(a);
    if (b >= 0) ::close(b);
  }
};

TEST(GlViewerProtocol, AMessageArrivesWholeWithItsFile) {
  Pair p;
  const std::vector<uint8_t> pixels(4096, 7);
  const int fd = SharedBytes(pixels.data(), pixels.size(), nullptr);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(Send(p.a, Kind::Texture, Writer().Int(1).Int(32).Int(32).bytes(), fd, true), 0);
  ::close(fd);
  Message m;
  ASSERT_EQ(Receive(p.b, m), 1);
  EXPECT_EQ(m.kind, Kind::Texture);
  Reader r(m.payload);
  EXPECT_EQ(r.Int(0, 3), 1);
  EXPECT_EQ(r.Int(1, 64), 32);
  EXPECT_EQ(r.Int(1, 64), 32);
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(HoldsBytes(m.fd, 4096));
  EXPECT_FALSE(HoldsBytes(m.fd, 4097)) << "a file smaller than its pixels";
  std::vector<uint8_t> back(4096);
  EXPECT_TRUE(ReadBytes(m.fd, back.data(), back.size()));
  EXPECT_EQ(back, pixels);
  ::close(m.fd);
  EXPECT_EQ(Receive(p.b, m), -EAGAIN) << "nothing more waits";
  ::close(p.a);
  p.a = -1;
  EXPECT_EQ(Receive(p.b, m), 0) << "the other end closed";
}

TEST(GlViewerProtocol, RecordsAndNumbersThatBreakTheProtocolAreRefused) {
  {
    Pair p;  // a header stating another length than the record's
    const uint32_t record[3] = {uint32_t(Kind::Ping), 12, 0};
    ASSERT_EQ(::send(p.a, record, sizeof record, 0), ssize_t(sizeof record));
    Message m;
    EXPECT_EQ(Receive(p.b, m), -EPROTO);
  }
  {
    Pair p;  // a record shorter than a header
    const uint32_t record = 0;
    ASSERT_EQ(::send(p.a, &record, sizeof record, 0), ssize_t(sizeof record));
    Message m;
    EXPECT_EQ(Receive(p.b, m), -EPROTO);
  }
  {
    Pair p;  // a record longer than any message
    std::vector<uint8_t> record(kHeaderBytes + kMaxPayload + 64, 0);
    ASSERT_EQ(::send(p.a, record.data(), record.size(), 0), ssize_t(record.size()));
    Message m;
    EXPECT_EQ(Receive(p.b, m), -EPROTO);
    EXPECT_EQ(Send(p.a, Kind::Ping, std::vector<uint8_t>(kMaxPayload + 1), -1, true), EMSGSIZE);
  }
  {
    Pair p;  // two descriptors with one message
    uint8_t header[kHeaderBytes] = {};
    const uint32_t kind = uint32_t(Kind::Ping);
    std::memcpy(header, &kind, 4);
    iovec part{header, sizeof header};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr m{};
    m.msg_iov = &part;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(2 * sizeof(int));
    const int fds[2] = {0, 0};
    std::memcpy(CMSG_DATA(c), fds, sizeof fds);
    ASSERT_GT(::sendmsg(p.a, &m, 0), 0);
    Message got;
    EXPECT_EQ(Receive(p.b, got), -EPROTO);
  }
  // Numbers out of range, not numbers, a payload cut short or too long.
  const std::vector<uint8_t> three = Writer().Int(3).bytes();
  Reader outOfRange(three);
  outOfRange.Int(0, 2);
  EXPECT_FALSE(outOfRange.ok());
  const std::vector<uint8_t> nan = Writer().Double(std::nan("")).bytes();
  Reader notANumber(nan);
  notANumber.Double(-1, 1);
  EXPECT_FALSE(notANumber.ok());
  Reader cut(three);
  cut.Int(0, 9);
  cut.Int(0, 9);
  EXPECT_FALSE(cut.ok());
  const std::vector<uint8_t> two = Writer().Int(1).Int(2).bytes();
  Reader longer(two);
  longer.Int(0, 9);
  EXPECT_TRUE(longer.good());
  EXPECT_FALSE(longer.ok()) << "a payload not read whole";
  // A file that can still shrink under its reader is not taken.
  const int plain = ::memfd_create("unsealed", MFD_CLOEXEC);
  ASSERT_GE(plain, 0);
  ASSERT_EQ(::ftruncate(plain, 4096), 0);
  EXPECT_FALSE(HoldsBytes(plain, 16));
  ::close(plain);
}

}  // namespace
}  // namespace lentiva::glview
