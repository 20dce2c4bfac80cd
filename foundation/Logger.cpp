/*
 * Keeps one process-wide logger that is made on first demand by an installable set-up function,
 * and formats and writes each log line. getInstance() runs the set-up once through a
 * std::call_once flag, publishes the result in an atomic pointer and keeps it owned in a list of
 * retired loggers, so a pointer handed out is never freed before exit. finalize() closes that
 * logger and nulls the pointer. write() looks the logger up, maps the level to a word, checks the
 * level's switch, and hands the line to writeLine, which formats it and writes it under the
 * logger's mutex.
 */
#include "foundation/Logger.h"

#include "platform/os/Utf.h"

#include <ctime>
#include <fstream>
#include <vector>

namespace {

// The mutex guards setUp and retired; instance and finalized are atomics so getInstance() can read
// them without taking it.
struct LoggerState {
  std::mutex mutex;
  Logger::SetUp setUp = &Logger::setUpFromMarker;
  // A std::once_flag can be neither reset nor assigned, so it is held through a pointer that
  // resetForTest() can replace with a fresh one.
  std::unique_ptr<std::once_flag> once = std::make_unique<std::once_flag>();
  std::atomic<Logger*> instance{nullptr};
  std::atomic<bool> finalized{false};
  // Closed loggers stay allocated until exit, so a pointer a thread still
  // holds never dangles.
  std::vector<std::unique_ptr<Logger>> retired;
};

LoggerState& state() {
  static LoggerState* s = new LoggerState;  // never destroyed: threads may log during exit
  return *s;
}

}  // namespace

// Only read inside the call_once of getInstance(), so an install after the first getInstance() is
// ignored until resetForTest().
void Logger::installSetUp(SetUp setUp) {
  LoggerState& s = state();
  std::lock_guard<std::mutex> g(s.mutex);
  s.setUp = setUp;
}

// Set when this thread runs the set-up: whatever the set-up calls may log,
// and must get null rather than wait for itself.
thread_local bool t_inSetUp = false;

Logger* Logger::getInstance() {
  // A set-up that logs would call getInstance() again on the same thread and block inside its own
  // call_once.
  if (t_inSetUp) return nullptr;
  LoggerState& s = state();
  std::call_once(*s.once, [&s] {
    // The set-up is copied under the mutex but run without it, so the set-up may itself install or
    // log without deadlock.
    SetUp setUp;
    {
      std::lock_guard<std::mutex> g(s.mutex);
      setUp = s.setUp;
    }
    t_inSetUp = true;
    Logger* made = nullptr;
    try {
      made = setUp != nullptr ? setUp() : nullptr;
    } catch (...) {
      t_inSetUp = false;
      throw;
    }
    t_inSetUp = false;
    std::lock_guard<std::mutex> g(s.mutex);
    if (made != nullptr) s.retired.emplace_back(made);
    s.instance.store(made);
  });
  // Checked after call_once: when finalize() came first, the set-up still runs once, but null is
  // returned.
  if (s.finalized.load()) return nullptr;
  return s.instance.load();
}

// The logger is closed but stays in retired, so a thread still holding it reaches a null stream in
// writeLine and drops its line.
void Logger::finalize() {
  LoggerState& s = state();
  std::lock_guard<std::mutex> g(s.mutex);
  s.finalized.store(true);
  Logger* l = s.instance.exchange(nullptr);
  if (l != nullptr) l->close();
}

void Logger::resetForTest(SetUp setUp) {
  LoggerState& s = state();
  std::lock_guard<std::mutex> g(s.mutex);
  if (Logger* l = s.instance.exchange(nullptr)) l->close();
  // Deletes every logger made so far, which is why no other thread may be logging.
  s.retired.clear();
  s.finalized.store(false);
  s.once = std::make_unique<std::once_flag>();
  s.setUp = setUp;
}

// ctime form is 24 characters plus a line end, well inside the buffer; an empty string comes back
// if ctime_r fails.
std::string Logger::getCurrentTime() {
  std::time_t now = std::time(nullptr);
  char buf[64] = {0};
  if (ctime_r(&now, buf) == nullptr) return "";
  std::string t(buf);
  if (!t.empty() && t.back() == '\n') t.pop_back();
  return t;
}

// Every word is five characters wide (" INFO" is padded), so the bracketed levels line up; null
// makes write() skip the line.
const char* Logger::levelWord(int level) {
  switch (level) {
    case kDebug:
      return "DEBUG";
    case kInfo:
      return " INFO";
    case kError:
      return "ERROR";
    case kFatal:
      return "FATAL";
    default:
      return nullptr;
  }
}

void Logger::write(Level level, const std::string& message, const std::string& sourceFile,
                   int line) {
  Logger* l = getInstance();
  const char* word = levelWord(level);
  if (l != nullptr && word != nullptr && l->isOn(level))
    l->logMessage(word, message, sourceFile, line);
}

void Logger::write(Level level, const std::u16string& message, const std::string& sourceFile,
                   int line) {
  Logger* l = getInstance();
  const char* word = levelWord(level);
  if (l != nullptr && word != nullptr && l->isOn(level))
    l->logMessage(word, message, sourceFile, line);
}

// in|out|trunc creates the file or empties it; when opening fails, the stream stays set but
// failed, so writes do nothing.
Logger::Logger(const std::string& path)
    : m_stream(std::make_unique<std::fstream>(
          path, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary)) {
  // All six switches start on; 0 and 3 still write nothing through write(), having no word.
  for (auto& l : m_levels) l.store(1);
}

Logger::Logger(std::unique_ptr<std::ostream> stream) : m_stream(std::move(stream)) {
  for (auto& l : m_levels) l.store(1);
}

Logger::~Logger() = default;

bool Logger::isOn(int level) const {
  return level >= 0 && level < kLevelCount && m_levels[level].load() != 0;
}

void Logger::setOn(int level, bool on) {
  if (level >= 0 && level < kLevelCount) m_levels[level].store(on ? 1 : 0);
}

void Logger::close() {
  std::lock_guard<std::mutex> g(m_mutex);
  if (m_stream) m_stream->flush();
  m_stream.reset();
}

// For "ERROR", "x", "a.cpp" and 12 the line is "[ERROR] <time> (a.cpp,12) -x" plus a line end. The
// extra 64 reserved bytes cover the fixed parts and the time.
void Logger::writeLine(const char* level, const std::string& message, const std::string& sourceFile,
                       int line) {
  std::string text;
  text.reserve(message.size() + sourceFile.size() + 64);
  text += '[';
  text += level != nullptr ? level : "";
  text += "] ";
  text += getCurrentTime();
  text += " (";
  text += sourceFile;
  text += ',';
  text += std::to_string(line);
  text += ") -";
  text += message;
  text += '\n';
  // Formatting happens before the lock; the stream is checked only under it, since close() may
  // have run meanwhile.
  std::lock_guard<std::mutex> g(m_mutex);
  if (!m_stream) return;
  m_stream->write(text.data(), static_cast<std::streamsize>(text.size()));
  m_stream->flush();
}

void Logger::logMessage(const char* level, const std::string& message,
                        const std::string& sourceFile, int line) {
  writeLine(level, message, sourceFile, line);
}

void Logger::logMessage(const char* level, const char* message, const std::string& sourceFile,
                        int line) {
  // A null message gives a line with an empty text.
  writeLine(level, message != nullptr ? std::string(message) : std::string(), sourceFile, line);
}

void Logger::logMessage(const char* level, const char16_t* message, const std::string& sourceFile,
                        int line) {
  const std::u16string_view text =
      message != nullptr ? std::u16string_view(message) : std::u16string_view();
  writeLine(level, platform::utf16ToUtf8Lossy(text, U'?'), sourceFile, line);
}

void Logger::logMessage(const char* level, const std::u16string& message,
                        const std::string& sourceFile, int line) {
  writeLine(level, platform::utf16ToUtf8Lossy(message, U'?'), sourceFile, line);
}

namespace logging {

// Reorders the arguments so the file, defaulted at the caller's site, reaches write().
void Log(Logger::Level level, const std::u16string& message, int line, const char* file) {
  Logger::write(level, message, file, line);
}

void Log(Logger::Level level, const std::string& message, int line, const char* file) {
  Logger::write(level, message, file, line);
}

}  // namespace logging
