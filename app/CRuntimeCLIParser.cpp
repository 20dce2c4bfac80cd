/*
 * Run-time command lines wait in a deque guarded by m_mutex until a drain hands each one to the
 * movie as a separate call. saveCommandLine and receive append to the deque. handleCommandLine
 * swaps out the whole deque and sends its lines oldest first while holding m_handOverMutex, so two
 * draining threads can't interleave their batches. receive drains at once only when the Brio state
 * is true; otherwise its line waits for a later drain.
 */
#include "app/CRuntimeCLIParser.h"

#include <string>
#include <utility>

#include "app/CBrioCommand.h"
#include "app/CRequestIdManager.h"
#include "app/CTAMBFrontController.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "platform/os/Utf.h"
#include "platform/tamb/MovieCalls.h"
#include "platform/tamb/MovieWire.h"

CRuntimeCLIParser* CRuntimeCLIParser::getInstance() {
  // Never deleted, so the instance stays usable for callers during static destruction.
  static CRuntimeCLIParser* instance = new CRuntimeCLIParser;
  return instance;
}

void CRuntimeCLIParser::saveCommandLine(const char16_t* text, bool fromArguments) {
  std::lock_guard<std::mutex> lock(m_mutex);
  add({CString(text), fromArguments, 0});
}

void CRuntimeCLIParser::add(Pending line) {
  // Every line is someone's command (a document opened, a message, a line
  // handed over): none replaces another.
  m_lines.push_back(std::move(line));
}

void CRuntimeCLIParser::getCommandLine(CString& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Copies the newest line without removing it; the next drain still sends it.
  out = m_lines.empty() ? CString() : m_lines.back().line;
}

void CRuntimeCLIParser::handleCommandLine() {
  std::lock_guard<std::mutex> order(m_handOverMutex);
  std::deque<Pending> lines;
  {
    // Taken and emptied at once: a line is handed over once only.
    std::lock_guard<std::mutex> lock(m_mutex);
    lines.swap(m_lines);
  }
  // Sending runs outside m_mutex, so lines added meanwhile are queued for the next drain rather
  // than blocked.
  for (const Pending& p : lines) handOver(p.line, false, p.fromArguments, p.handOverId);
}

void CRuntimeCLIParser::receive(const CString& line, bool fromArguments, uint64_t handOverId) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    add({line, fromArguments, handOverId});
  }
  // m_mutex is released above because handleCommandLine locks it again; std::mutex is not
  // recursive, so holding it here would deadlock.
  if (CRequestIdManager::getInstance()->getBrioState()) {
    Logger::write(Logger::kDebug, std::string("Brio state is true"), __FILE__, __LINE__);
    handleCommandLine();
  } else {
    Logger::write(Logger::kError, std::string("Brio state is false"), __FILE__, __LINE__);
  }
}

void CRuntimeCLIParser::handOver(const CString& line, bool startup, bool fromArguments,
                                 uint64_t handOverId) {
  // An empty line is dropped before a request id is taken.
  if (line.GetLength() == 0) return;
  std::string id;
  CRequestIdManager::getInstance()->getRequestIdToBrio(id);
  // A line that is not well-formed UTF-16 goes with replacement characters
  // rather than not at all.
  const tamb::wire::CommandLineCall call{platform::utf16ToUtf8Lossy(U16View(line)), startup,
                                         fromArguments, handOverId};
  CTAMBFrontController::getInstance()->sendCallbackMessage(tamb::call::kBrioHandleCommandLine,
                                                           makeArguments(id, call.fields()));
}

void CRuntimeCLIParser::resetForTest() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lines.clear();
}
