/*
 * Turns messages into socket records and back, and puts pixels into memory files that travel as
 * descriptors. A Writer appends raw native-endian bytes and a Reader takes them off in the same
 * order, so both sides must agree on the sequence of fields. Send puts an 8-byte header before the
 * payload; Receive checks that header against the record's real length before it fills a Message.
 * SharedBytes makes the file whose descriptor is given to Send, and the receiving side calls
 * HoldsBytes before it maps the file.
 */
#include "display/gl_viewer_protocol.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace lentiva::glview {

Writer& Writer::Int(int32_t v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);
  bytes_.insert(bytes_.end(), b, b + 4);
  return *this;
}

Writer& Writer::Double(double v) {
  uint8_t b[8];
  std::memcpy(b, &v, 8);
  bytes_.insert(bytes_.end(), b, b + 8);
  return *this;
}

int32_t Reader::Int(int32_t low, int32_t high) {
  // at_ never passes the payload's size, so the subtraction cannot wrap. With 6 bytes, the first
  // Int leaves 2 and the second fails, returning `low` so that the caller still holds a value in
  // range.
  if (!ok_ || bytes_.size() - at_ < 4) {
    ok_ = false;
    return low;
  }
  int32_t v;
  std::memcpy(&v, bytes_.data() + at_, 4);
  at_ += 4;
  if (v < low || v > high) {
    ok_ = false;
    return low;
  }
  return v;
}

double Reader::Double(double low, double high) {
  if (!ok_ || bytes_.size() - at_ < 8) {
    ok_ = false;
    return low;
  }
  double v;
  std::memcpy(&v, bytes_.data() + at_, 8);
  at_ += 8;
  // A NaN compares false with both bounds and would pass the range test alone.
  if (!std::isfinite(v) || v < low || v > high) {
    ok_ = false;
    return low;
  }
  return v;
}

int Send(int socket, Kind kind, const std::vector<uint8_t>& payload, int fd, bool block) {
  if (payload.size() > kMaxPayload) return EMSGSIZE;
  uint8_t header[kHeaderBytes];
  const uint32_t k = uint32_t(kind), n = uint32_t(payload.size());
  std::memcpy(header, &k, 4);
  std::memcpy(header + 4, &n, 4);
  iovec parts[2] = {{header, kHeaderBytes}, {const_cast<uint8_t*>(payload.data()), payload.size()}};
  msghdr m{};
  m.msg_iov = parts;
  // An empty payload sends the header alone, as one 8-byte part.
  m.msg_iovlen = payload.empty() ? 1 : 2;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  if (fd >= 0) {
    std::memset(control, 0, sizeof control);
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
  }
  for (;;) {
    // MSG_NOSIGNAL makes a closed peer an EPIPE to return instead of a SIGPIPE that would end the
    // process.
    const ssize_t sent = ::sendmsg(socket, &m, MSG_NOSIGNAL | (block ? 0 : MSG_DONTWAIT));
    if (sent >= 0) return 0;
    if (errno != EINTR) return errno == EWOULDBLOCK ? EAGAIN : errno;
  }
}

int Receive(int socket, Message& message) {
  uint8_t buffer[kHeaderBytes + kMaxPayload];
  iovec part{buffer, sizeof buffer};
  msghdr m{};
  m.msg_iov = &part;
  m.msg_iovlen = 1;
  // Room for more descriptors than a message may carry: extra ones are
  // received (and closed) rather than left to be cut off.
  alignas(cmsghdr) char control[CMSG_SPACE(8 * sizeof(int))];
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  ssize_t got;
  do got = ::recvmsg(socket, &m, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  while (got < 0 && errno == EINTR);
  if (got < 0) return errno == EWOULDBLOCK ? -EAGAIN : -errno;
  std::vector<int> fds;
  // Descriptors are gathered before any check, since the kernel has already opened them here and
  // each refusal has to close them.
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS || c->cmsg_len < CMSG_LEN(0)) continue;
    const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
      fds.push_back(fd);
    }
  }
  auto refuse = [&fds] {
    for (int fd : fds) ::close(fd);
    return -EPROTO;
  };
  if (got == 0 && fds.empty()) return 0;
  if ((m.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || fds.size() > 1 || size_t(got) < kHeaderBytes) return refuse();
  uint32_t kind, length;
  std::memcpy(&kind, buffer, 4);
  std::memcpy(&length, buffer + 4, 4);
  // A Ping carries one Int: 12 bytes received, less the 8 of the header, must equal a stated
  // length of 4.
  if (length != size_t(got) - kHeaderBytes) return refuse();
  message.kind = Kind(kind);
  message.payload.assign(buffer + kHeaderBytes, buffer + got);
  // Ownership passes to the caller here, who must close the descriptor.
  message.fd = fds.empty() ? -1 : fds[0];
  return 1;
}

namespace {
std::atomic<int> sharedBytesFailure{0};
}  // namespace

void FailSharedBytes(int error) { sharedBytesFailure.store(error); }

int SharedBytes(const void* data, size_t size, int* error) {
  if (const int failure = sharedBytesFailure.load()) {
    if (error) *error = failure;
    return -1;
  }
  const int fd = ::memfd_create("lentiva-viewer-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    if (error) *error = errno;
    return -1;
  }
  auto fail = [&] {
    // errno is copied before close, which may change it.
    if (error) *error = errno;
    ::close(fd);
    return -1;
  };
  if (::ftruncate(fd, off_t(size)) != 0) return fail();
  // Written without a mapping: the program's address space, which may be
  // nearly spent, is not asked for the pixels a second time.
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::pwrite(fd, p + done, size - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    // A full memory shows up here, since ftruncate sets the length without reserving pages.
    if (n <= 0) return fail();
    done += size_t(n);
  }
  // Sealing comes last because F_SEAL_WRITE would refuse the writes above. F_SEAL_SEAL then fixes
  // the set of seals.
  if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) return fail();
  return fd;
}

bool HoldsBytes(int fd, int64_t size) {
  if (fd < 0 || size < 0) return false;
  const int seals = ::fcntl(fd, F_GET_SEALS);
  // Without the shrink seal the sender could cut the file after the size test, and reading a
  // mapping past its new end raises SIGBUS.
  if (seals < 0 || !(seals & F_SEAL_SHRINK)) return false;
  struct stat s{};
  return ::fstat(fd, &s) == 0 && S_ISREG(s.st_mode) && int64_t(s.st_size) >= size;
}

bool ReadBytes(int fd, void* out, size_t size) {
  uint8_t* p = static_cast<uint8_t*>(out);
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::pread(fd, p + done, size - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    // The file ending before `size` bytes counts as failure, and `out` may then be partly filled.
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace lentiva::glview
