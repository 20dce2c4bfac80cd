/*
 * Keeps the start-up command line in the single parser instance and passes it on through whatever
 * function setHandOver installed. saveCommandLine appends the current folder as a quoted -CurrDir=
 * argument and logs the result. handleCommandLine later hands the stored line and its origin flag
 * to that function. So the line reaches the movie only when it was saved first and a hand-over was
 * installed by then.
 */
#include "foundation/CStartupCLIParser.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "platform/os/Utf.h"

namespace {

// Atomic, so the hand-over can be installed and read without a lock between the two.
std::atomic<CStartupCLIParser::HandOver> g_handOver{nullptr};

}  // namespace

CStartupCLIParser* CStartupCLIParser::getInstance() {
  static CStartupCLIParser* instance = new CStartupCLIParser;
  return instance;
}

void CStartupCLIParser::setHandOver(HandOver handOver) {
  g_handOver.store(handOver);
}

void CStartupCLIParser::saveCommandLine(const char16_t* text, bool fromArguments) {
  m_fromArguments = fromArguments;
  std::error_code ec;
  const std::string cwd = std::filesystem::current_path(ec).string();
  // A folder name that does not convert to UTF-16 is treated the same as one that cannot be read.
  auto wide = ec ? std::nullopt : platform::utf8ToUtf16(cwd);
  if (!wide) {
    // Deleted by another process, say: the line still runs, with no folder
    // for relative paths, which the movie then refuses.
    Logger::write(Logger::kError, std::string("the current folder can't be read: ") + ec.message(),
                  __FILE__, __LINE__);
    wide.emplace();
  }
  CString line(text);
  line += fromArguments ? u"\n" : u" ";
  line += u"-CurrDir=";
  // Example: text "-x" from arguments becomes "-x", a newline, "-CurrDir=" and then the quoted
  // folder.
  line += quote(CString(wide->c_str(), static_cast<uint32_t>(wide->size())));
  m_CmdLine = line;
  const CString logged = CString(u"StartCmdLineParser::m_CmdLine is:") + m_CmdLine;
  Logger::write(Logger::kInfo, ToU16(logged), __FILE__, __LINE__);
}

void CStartupCLIParser::getCommandLine(CString& out) {
  out = m_CmdLine;
}

void CStartupCLIParser::handleCommandLine() {
  if (m_CmdLine.GetLength() == 0) return;
  // Without an installed hand-over the line is kept but goes nowhere.
  if (HandOver handOver = g_handOver.load()) handOver(m_CmdLine, m_fromArguments);
}
