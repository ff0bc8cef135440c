#pragma once
// Byte encoding of the frames exchanged with the session broker: a 32-bit
// little-endian length, then the body (type byte, 64-bit request id,
// fields). Readers check every length against the bytes actually there.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

struct msghdr;

namespace tqv::session::wire {

inline constexpr std::uint32_t kMaxFrame = 256u * 1024u * 1024u;

class Writer {
 public:
  explicit Writer(std::uint8_t type, std::uint64_t id = 0) {
    bytes_.resize(4);
    U8(type);
    U64(id);
  }
  Writer& U8(std::uint8_t v) {
    bytes_.push_back(static_cast<char>(v));
    return *this;
  }
  Writer& U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  Writer& U64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  Writer& Str(std::string_view s) {
    U32(static_cast<std::uint32_t>(s.size()));
    bytes_.append(s.data(), s.size());
    return *this;
  }
  // The finished frame's body (what Reader reads), taken from the writer.
  std::string TakeBody() {
    std::string body = std::move(bytes_);
    body.erase(0, 4);
    return body;
  }
  // The finished frame, length prefix filled in.
  const std::string& Frame() {
    std::uint32_t n = static_cast<std::uint32_t>(bytes_.size() - 4);
    for (int i = 0; i < 4; ++i) bytes_[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return bytes_;
  }

 private:
  std::string bytes_;
};

// Reads the fields of one frame body; a short body sets failed() and yields zeros.
class Reader {
 public:
  explicit Reader(std::string_view body) : data_(body) {
    type_ = U8();
    id_ = U64();
  }
  std::uint8_t type() const { return type_; }
  std::uint64_t id() const { return id_; }
  bool failed() const { return failed_; }
  std::uint8_t U8() {
    if (!Need(1)) return 0;
    return static_cast<std::uint8_t>(data_[pos_++]);
  }
  std::uint32_t U32() {
    if (!Need(4)) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<std::uint8_t>(data_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return v;
  }
  std::uint64_t U64() {
    if (!Need(8)) return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t(static_cast<std::uint8_t>(data_[pos_ + i])) << (8 * i);
    pos_ += 8;
    return v;
  }
  std::string Str() { return std::string(StrView()); }
  // The same field in place (valid while the body is).
  std::string_view StrView() {
    std::uint32_t n = U32();
    if (!Need(n)) return {};
    std::string_view s = data_.substr(pos_, n);
    pos_ += n;
    return s;
  }

 private:
  bool Need(std::size_t n) {
    if (failed_ || data_.size() - pos_ < n) {
      failed_ = true;
      return false;
    }
    return true;
  }
  std::string_view data_;
  std::size_t pos_ = 0;
  bool failed_ = false;
  std::uint8_t type_ = 0;
  std::uint64_t id_ = 0;
};

// Blocking whole-buffer socket write; false when the peer has gone.
bool WriteAll(int fd, std::string_view bytes);
// One send of some of `bytes` (send(2) flags `flags`, never SIGPIPE) with
// the descriptor `fd` riding on its first byte (SCM_RIGHTS); -1 with errno
// on failure, else how many bytes went.
long SendWithDescriptor(int socket, std::string_view bytes, int fd, int flags);

// The frames of one socket for its only reader: each read takes what the
// socket holds (up to 64 KiB, or the rest of a larger frame), so a small
// frame costs one call and frames that come together are read together.
//
// Descriptors that come with the bytes (SCM_RIGHTS) are kept in the order
// they came when `takesDescriptors` is set, for the frames that carry them
// (TakeDescriptor); otherwise they are closed at once. A descriptor comes
// with the first byte of the write that sent it, so it has always been
// received by the time the whole frame that carries it has.
class FrameReader {
 public:
  explicit FrameReader(int fd, bool takesDescriptors = false) : fd_(fd), takesDescriptors_(takesDescriptors) {}
  ~FrameReader();
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;
  // The body of the next frame, or nullopt at the end (or a frame that
  // breaks the rules).
  std::optional<std::string> Next();

  // For a reader that waits on the socket itself: Fill reads once, what
  // the socket holds, without waiting; Take gives the next whole frame
  // already read. A frame that breaks the rules sets broken().
  enum class Filled { kRead, kNothing, kEnd };
  Filled Fill();
  std::optional<std::string> Take();
  bool broken() const { return broken_; }
  // The oldest descriptor received and not yet taken (close-on-exec), or -1.
  int TakeDescriptor();

 private:
  // Makes room for what the socket holds (and for the whole of a frame
  // begun); then one recv.
  Filled Read(int flags);
  // Keeps (or closes) the descriptors that came with one read.
  void Keep(::msghdr& m);
  std::size_t Needed();

  bool broken_ = false;
  int fd_;
  bool takesDescriptors_;
  std::deque<int> descriptors_;
  std::string buf_;     // room; the bytes read are those from at_ to end_
  std::size_t at_ = 0;  // start of what is not yet taken
  std::size_t end_ = 0;
};

// A foreground request's flags: the person activated the window (the
// keyboard came to it), or the request only asks whether the window may
// come forward now and moves nothing.
inline constexpr std::uint8_t kForegroundPerson = 1;
inline constexpr std::uint8_t kForegroundProbe = 2;

// Frame types.
enum Type : std::uint8_t {
  // client -> broker
  kHello = 1,
  kCreateWindow = 2,
  kDestroyWindow = 3,
  kUpdateWindow = 4,
  // A window to the foreground (its handle, then the flags below).
  kSetForeground = 5,
  kFindWindow = 6,
  kListWindows = 7,
  kQueryWindow = 8,
  kGetForeground = 9,
  kAtomAdd = 10,
  kAtomFind = 11,
  kAtomName = 12,
  kAtomDelete = 13,
  kRegisterName = 14,
  kClipOpen = 15,
  kClipClose = 16,
  kClipEmpty = 17,
  kClipSet = 18,
  kClipGet = 19,
  kClipFormats = 20,
  kPost = 21,
  kSend = 22,
  kSendResult = 23,
  kPostThread = 24,
  kAtomTransfer = 25,
  kRegisterClassObject = 26,
  kRevokeClassObject = 27,
  kFindClassObject = 28,
  kTimeChanged = 29,
  kSync = 30,  // answered once what came before it has been taken in
  // Sets window handles aside for the connection (how many; the reply gives
  // their number and each handle).
  kReserveHandles = 31,
  // kCreateWindow's fields and then a handle set aside for the connection;
  // no reply. How programs of this build announce every window
  // (kCreateWindow, the broker's own handle, is still taken).
  kCreateReserved = 32,
  // A window to be told when another one is gone: the watched window, the
  // caller's window to tell and the message to post it (wParam: the
  // watched window); no reply.
  kWatchWindow = 33,
  // What a program had in the session before its broker ended (rejoin.h);
  // the reply lists what the broker refused.
  kRejoin = 34,
  // A person's key or button press came to a window of the program
  // (foreground_rights.h); no reply.
  kPersonInput = 35,
  // The program hands its right to move the foreground on to a process
  // (its id; 0: any); the reply is kOk, or kDenied when it has none.
  kAllowForeground = 36,
  // broker -> client
  kReply = 100,
  kDeliverPost = 101,
  kDeliverSend = 102,
  kSendReply = 103,
  // A direct link to another process (one end of a socket pair rides with
  // the frame): the peer's process id, the link's number, and the window
  // whose send made it (0 for the side that owns that window). Sent
  // messages to the peer's windows and their answers then travel on the
  // link as kDeliverSend and kSendReply frames, both ways.
  kPeerLink = 104,
};

// A kDeliverSend frame (from the broker or on a link): the window, the
// message, wParam, lParam, the data, the sending process, the time by which
// it must be taken (TakeByMs; 0: none) and the sender's own request id (on a
// link, the frame's id too), in that order. The sender's request id names
// the send to its receiver when the sender asks for its answer again after
// its broker ended (a resumed send, kResumed).
inline Writer DeliverSendFrame(std::uint64_t token, std::uint64_t hwnd, std::uint32_t msg, std::uint64_t wParam,
                               std::uint64_t lParam, std::string_view blob, std::uint32_t from,
                               std::uint64_t takeBy, std::uint64_t senderRequest) {
  Writer w(kDeliverSend, token);
  w.U64(hwnd).U32(msg).U64(wParam).U64(lParam).Str(blob).U32(from).U64(takeBy).U64(senderRequest);
  return w;
}

// A sent message whose sender waits a limited time carries the time by which
// its receiver must have taken it: the sender's own limit, as milliseconds of
// the machine's monotonic clock, which every process reads alike. A receiver
// that comes to it later (its thread was busy, or its process stopped)
// drops it without running it and answers kHung: a sender that gave up
// never has its message acted on afterwards (a DDE initiate a broadcast
// passed over does not open a conversation nobody waits for). The broker
// drops one that comes to it too late in the same way.
std::uint64_t MonotonicMs();
inline bool PastTakeBy(std::uint64_t takeBy, std::uint64_t nowMs) { return takeBy != 0 && nowMs > takeBy; }

// Flags of kHello.
enum HelloFlags : std::uint32_t {
  kTakesLinks = 1,
};

// Flags of kSend (after the carried message).
enum SendFlags : std::uint32_t {
  // Answered kHung at once, without delivering, when the window's thread
  // does not answer (kHungMs): broadcasts, and sends that abort if hung.
  kSkipIfHung = 1,
  // A resumed send: it asks the window's process for the answer to an
  // earlier send of this program whose connection ended before the answer
  // came (resumed_sends.h). Held, as every send, for a window of an earlier
  // broker that has not come back yet while the broker is young
  // (held_sends.h); its window's thread is not taken for one that does not
  // answer while it waits.
  kResumed = 2,
};

// A thread that has left a message sent to it unanswered this long does not
// answer, as a desktop takes a window for hung: broadcasts pass it over, and
// a send to it waits no longer than this in a broadcast (not_answering.h).
inline constexpr int kHungMs = 5000;

// Reply status values.
enum Status : std::uint32_t {
  kOk = 0,
  kNotFound = 1,
  kDenied = 2,
  kInvalid = 3,
  kGone = 4,
  kHung = 5,  // a send with kSkipIfHung to a thread that does not answer
  kFull = 6,  // a post to a process with as much waiting as it may hold
  kOtherBuild = 7,  // a hello of another wire (wire_version.h)
};

}  // namespace tqv::session::wire
