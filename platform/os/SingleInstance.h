#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// One running instance of a program per user. The first process takes an
// exclusive flock on "<name>.lock" in the user's run folder and
// listens on the Unix socket "<name>.sock" beside it; a later process finds
// the lock taken and hands its command line (or documents) to the holder
// over the socket. The kernel drops the lock when the holder ends, however
// it ends, so a stale socket never passes for a running instance.
//
// Wire form, numbers big-endian: "PSI1", the body length (4 bytes), then
// the body: the kind (4 bytes); for a forwarded line its UTF-8 text; for
// documents the count and per path its byte count and UTF-8 bytes. The
// sender's standard input, output and error travel with the first byte, so
// the holder answers in the sender's own terminal. The holder then answers
// 'A' when it has queued the message ('Q' when other lines run first) or
// 'R' when it takes no more (it is ending), and later 'S' with the 4-byte
// exit status of the line, or 'R' when it gives the line back unrun; the
// sender may send 'C' to withdraw or cancel its line. Connections from
// another user are dropped unread.
class SingleInstance {
 public:
  enum class Kind : uint32_t { kForward = 1, kDocuments = 2 };

  struct Message {
    Kind kind = Kind::kForward;
    std::string text;                // kForward
    std::vector<std::string> paths;  // kDocuments
    friend bool operator==(const Message&, const Message&) = default;
  };

  // One message handed over, as the holder sees it. Whoever keeps it
  // answers it once: accept() when the message is queued, then finish()
  // with its status; refuse() when it is not taken. The listener holds it
  // until it is answered; when the listener ends first, an untaken message
  // is refused, so its sender takes the lock itself.
  class Connection {
   public:
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    uint64_t id() const { return m_id; }
    // The sender's standard streams (valid while this object lives).
    int input() const { return m_streams[0]; }
    int output() const { return m_streams[1]; }
    int error() const { return m_streams[2]; }

    // False when the sender is gone (nobody waits for the line). behind:
    // other lines run first, which the sender tells its person.
    bool accept(bool behind = false);
    void refuse();
    void finish(int status);
    // A message taken but never run (the holder is ending): its sender
    // runs it itself.
    void giveBack();
    // Called once, on a thread of the listener, when the sender withdraws
    // its line (Ctrl-C) or goes away before its status was sent; at once
    // when that happened already.
    void setCancelHandler(std::function<void()> handler);
    bool cancelled() const;
    // Writes a short notice on the sender's standard error, leaving this
    // process's own streams alone (another line may be writing to them).
    // A sender that reads nothing is given up on after kTransferLimitMs.
    void tell(const std::string& text);

   private:
    friend class SingleInstance;
    enum class State { kNew, kAccepted, kDone };
    Connection(int socket, const int streams[3]);
    void reply(const std::string& bytes);
    void cancel();
    void wake();
    // The listener ends: an untaken message is refused, a taken one ends.
    void abandon();

    const uint64_t m_id;
    int m_socket;
    int m_streams[3];
    int m_done[2] = {-1, -1};
    mutable std::mutex m_mutex;
    State m_state = State::kNew;
    bool m_cancelled = false;
    std::function<void()> m_onCancel;
  };

  using Handler = std::function<void(const Message&, const std::shared_ptr<Connection>&)>;

  // Limits of one message; larger ones are refused by both sides.
  static constexpr uint32_t kMaxBodyBytes = 1u << 20;
  static constexpr uint32_t kMaxPaths = 4096;
  // How long the holder gives a sender to deliver its message once it has
  // connected; connections are served side by side, so an idle one delays
  // nobody else.
  static constexpr uint32_t kTransferLimitMs = 2000;
  // Connections served at the same time; more are closed at once (their
  // senders try again).
  static constexpr size_t kMaxConnections = 128;

  explicit SingleInstance(std::string name);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Tries the lock. noErr with first true when this process holds it now,
  // noErr with first false when another process holds it; a status when
  // the lock file can't be made or opened.
  int32_t claim(bool& first);
  bool holdsLock() const { return m_holds; }

  // The holder listens: each message is handed to handler on a thread of
  // the listener's own, one thread per connection. A socket left by an
  // earlier holder is replaced. Writing to a sender whose terminal went
  // away must not end the holder: the process ignores SIGPIPE from then on.
  int32_t listen(Handler handler);
  bool isListening() const { return m_thread.joinable(); }

  // Stops listening (messages not yet accepted are refused), removes the
  // socket and lets the lock go.
  void release();

  // A process that found the lock taken hands a message to the holder,
  // with its standard streams. The holder may still be starting (not
  // listening yet, or not taking messages yet) or be ending: while it holds
  // the lock, connecting is retried and its answer awaited until timeoutMs
  // pass on the current clock. noErr once the holder has queued it;
  // procNotFound when the holder ended or is ending (it took nothing: take
  // the lock or try again); errAETimeout when the time passed (the message
  // is withdrawn: it does not run); userCanceledErr when cancelSent() came
  // first (withdrawn too); another status otherwise. behind, when given,
  // says whether other lines run first.
  int32_t send(const Message& message, uint32_t timeoutMs, bool* behind = nullptr);
  // Once a send has waited afterMs for the holder to take its message,
  // notice is called (once per send, on the sending thread).
  void setWaitNotice(uint32_t afterMs, std::function<void()> notice);
  // After a send that returned noErr: waits for the status of the line.
  // noErr with status; procNotFound when the holder gave the line back
  // unrun (it is ending); connectionInvalid when the holder ended first.
  int32_t waitForStatus(int& status);
  // Asks the holder to withdraw or cancel the line sent (safe from any
  // thread while waitForStatus waits).
  void cancelSent();

  std::string lockPath() const;
  std::string socketPath() const;

  // The body of a message and back (false for a malformed body).
  static std::string encode(const Message& message);
  static bool decode(const std::string& body, Message& message);

  // The connection with this id while it waits for its answer; null once
  // it is answered or gone.
  static std::shared_ptr<Connection> connection(uint64_t id);

 private:
  int32_t folder(std::string& path) const;
  // True when nobody holds the lock any more (then this process holds it
  // and lets it go at once).
  bool holderGone();
  void run();
  void serve(int connection);
  void reap(bool all);
  // Closes the descriptor of the message sent, and alsoClose.
  void dropSent(int alsoClose);

  std::string m_name;
  int m_lock = -1;
  bool m_holds = false;
  int m_socket = -1;
  int m_wake[2] = {-1, -1};
  std::string m_boundPath;
  Handler m_handler;
  std::thread m_thread;
  struct Server {
    std::thread thread;
    std::atomic<bool> ended{false};
  };
  std::mutex m_serversMutex;
  std::list<Server> m_servers;
  std::mutex m_sentMutex;
  std::atomic<int> m_sent{-1};
  std::atomic<bool> m_cancelPending{false};
  uint32_t m_noticeMs = 0;
  std::function<void()> m_notice;
};

}  // namespace platform
