// Logging, forwarding, diagnostics lines, options and the timer of
// ArborTalkUtils.
#include <cstring>

#include "messaging/ArborTalkContext.h"
#include "messaging/ArborTalkData.h"
#include "messaging/ArborTalkUtils.h"
#include "messaging/DebugAlert.h"
#include "messaging/InterAppStream.h"
#include "messaging/Message.h"
#include "messaging/MsgHandler.h"
#include "messaging/PrivateData.h"

namespace Velt::ArborTalkUtils {

namespace {

// Marks texts that come from logText, whose body logMessage prints as it is instead of formatting
// the message.
constexpr char kLogTextType[] = "ArborTalkUtils::logText";
constexpr char kLogTextHead[] = "AK LOG ------------------\n";
constexpr char kForwardLogs[] = "FWDLOGS";
// A run of any of these characters counts as one break between options.
constexpr char kOptionSeparators[] = " =;\"':";
constexpr uint32_t kNone = ArborTalk::kAnySerial;

// An orrery message with no body and no received, result or error value carries nothing, so
// logging and forwarding skip it.
bool isEmptyScript(const ArborTalk::Message& message) {
  return message.mType == ArborTalkData::kTypeOrrery && message.mBody.length() == 0 &&
         message.mReceived == kNone && message.mResult == kNone && message.mError == kNone;
}

void copyNumber(ArborTalk::Message& log, const char* name, uint32_t value) {
  log.setHeader(name, value);
}

}  // namespace

// A null or empty name is ignored.
void setHeader(ArborTalk::Message& message, const char* name, int32_t value) {
  if (!name || !*name) return;
  message.setHeader(name, value);
}

// Each word between separator runs is appended to out as a new string, and the count returned
// includes entries out already held; for example "a=1; b" adds "a", "1" and "b".
int32_t parseOptions(const VtString& text, VtVector<VtString>& out) {
  const char* p = text.get();
  const char* end = p + text.length();
  while (p < end) {
    const size_t skip = std::strspn(p, kOptionSeparators);
    p += skip;
    if (p >= end) break;
    const char* start = p;
    while (p < end && std::strchr(kOptionSeparators, *p) == nullptr && *p != 0) ++p;
    if (p == start) {
      ++p;  // a NUL inside the text
      continue;
    }
    out.append(new VtString(start, static_cast<int32_t>(p - start)));
  }
  return out.length();
}

// Gives name when the launch folder has no entry of that name, or else name with the first free
// suffix; with name, name_1 and name_2 present it gives "name_3".
VtString getNextAppInstance(const VtString& name) {
  VtString base = getLaunchFolderPath();
  base << getFolderSeparator() << name;
  if (!fileExists(base)) return name;
  for (int32_t n = 1; n > 0; ++n) {
    VtString candidate(base);
    candidate << '_' << n;
    if (fileExists(candidate)) continue;
    VtString result(name);
    result << '_' << n;
    return result;
  }
  return name;
}

// Reads one line of the form path;flag;label;value, where flag is 0 or 1 and 1 marks a heading.
// For example "/log/app/msg7;1;msg[10:00:00];LOG;" gives that path, a heading, the label
// "msg[10:00:00]" and the value "LOG". It returns the start of the next line, or the text's end
// after the last line, and returns null with all outputs cleared for an empty or malformed line.
const char* parseInfoLine(const char* line, VtString& path, VtString& label, VtString& value,
                          bool& heading) {
  path = VtString();
  label = VtString();
  value = VtString();
  heading = false;
  if (!line || !*line) return nullptr;
  const char* newline = std::strchr(line, '\n');
  const char* end = newline ? newline : line + std::strlen(line);
  const char* next = newline ? newline + 1 : end;
  // The search stops at the line's end, so a field never runs into the next line.
  auto field = [end](const char* from) -> const char* {
    const void* found = std::memchr(from, ';', static_cast<size_t>(end - from));
    return static_cast<const char*>(found);
  };
  const char* first = field(line);
  if (!first || first == line) return nullptr;
  path.assign(line, static_cast<int32_t>(first - line));
  const char* second = field(first + 1);
  // The flag field must be exactly one character between its two semicolons.
  if (!second || second - first != 2 || (first[1] != '0' && first[1] != '1')) return nullptr;
  heading = first[1] == '1';
  const char* third = field(second + 1);
  if (!third || third == second + 1) return nullptr;
  label.assign(second + 1, static_cast<int32_t>(third - second - 1));
  const char* fourth = field(third + 1);
  const char* valueEnd = fourth ? fourth : end;
  value.assign(third + 1, static_cast<int32_t>(valueEnd - third - 1));
  return next;
}

// Returns true only when the handler registered under key takes the diagnostics with a result of
// 0, and false when there is no context, main instance or handler. Debug and log messages are
// never forwarded.
bool forwardMessage(const ArborTalk::Message& message, const VtString& key, const VtString& root,
                    const VtString& label) {
  if (message.mType == ArborTalkData::kTypeDebug || message.mType == ArborTalkData::kTypeLog ||
      isEmptyScript(message))
    return false;
  ArborTalkContext* context = ArborTalkContext::getCurrentContext();
  ArborTalk* main = context ? context->getMainInstance() : nullptr;
  // Held: a ping may replace or remove the forwarder while it runs.
  ArborTalk::MsgHandler::Held handler =
      main ? main->getPrivateData()->holdHandler(key, kNone) : ArborTalk::MsgHandler::Held();
  if (!handler) return false;
  ArborTalk::Message diagnostics;
  diagnostics.setHeader("MsgRoot", root.get());
  message.appendDiagnostics(diagnostics.mBody, root);
  // The heading line names the message by serial and time, in the form parseInfoLine reads.
  if (label.length() > 0) {
    diagnostics.mBody << root << "/msg" << message.mSerialNumber << ";1;msg["
                      << getTimeString(&message.mTimestamp) << "];" << label << ";\n";
  }
  return handler->handleMessage(0, diagnostics, nullptr) == 0;
}

// A message goes to standard error, then as a log message to this application's own port, and then
// to the handler registered for FWDLOGS.
void logMessage(const char* reason, const ArborTalk::Message& message, bool full) {
  if (isEmptyScript(message) || message.mType == ArborTalkData::kTypeLog) return;
  ArborTalkContext* context = ArborTalkContext::getCurrentContext();
  if (!context || !context->isLogging()) return;
  VtString text;
  if (message.mType == kLogTextType)
    text = message.mBody;
  else
    message.logToString(reason ? reason : "", text, full);
  debugStr(text);

  ArborTalk* main = context->getMainInstance();
  if (!main) return;
  const VtString own = main->getAppName();
  ArborTalk::Message log;
  log.mType = ArborTalkData::kTypeLog;
  log.mTarget = own;
  log.mSender = own;
  log.mTimeout = 0;
  log.mBody = text;
  if (reason && *reason) log.setHeader("Reason", reason);
  log.setHeader("Target", message.mTarget.get());
  log.setHeader("Sender", message.mSender.get());
  log.setHeader("Type", message.mType.get());
  copyNumber(log, "Serial Number", message.mSerialNumber);
  copyNumber(log, "Timestamp", message.mTimestamp);
  copyNumber(log, "Timeout", message.mTimeout);
  if (message.mReceived != kNone) copyNumber(log, "Received", message.mReceived);
  if (message.mResult != kNone) copyNumber(log, "Result", message.mResult);
  if (message.mError != kNone) copyNumber(log, "Error", message.mError);
  // The prefix keeps copied headers apart from the Reason, Target and other headers set above.
  for (const ArborTalk::Message::Header* h = message.getHeaders(); h; h = h->next) {
    VtString name("Header_");
    name << h->name;
    log.setHeader(name, h->value);
  }
  log.mSerialNumber = context->getNextSerialNumber();

  // Logging the log would never end.
  context->setLogging(false);
  VtString wire;
  if (log.writeToString(wire)) {
    if (BaseInterAppStream* stream = InterAppStream::get()) (void)stream->send(own, wire);
  }
  VtString root("/log/");
  root << own;
  forwardMessage(message, VtString(kForwardLogs), root, VtString(reason ? reason : ""));
  // Logging was on when this call began, so this puts back the earlier state.
  context->setLogging(true);
}

// The body is the log head followed by the text, and the reason is "LOG".
void logText(const VtString& text) {
  ArborTalk::Message message;
  message.mType = kLogTextType;
  message.mSerialNumber = 0;
  message.mBody = kLogTextHead;
  message.mBody << text;
  logMessage("LOG", message, true);
}

Timer::~Timer() = default;

// Times are wall-clock milliseconds. stop() leaves the start time as it is, so it can be read
// again and again.
double Timer::now() {
  return getUTCTimeMilliSeconds();
}

void Timer::start() {
  mStart = now();
}

double Timer::stop() const {
  return now() - mStart;
}

}  // namespace Velt::ArborTalkUtils
