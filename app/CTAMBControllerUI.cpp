#include "app/CTAMBControllerUI.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app/CBrioCommand.h"
#include "app/CRequestIdManager.h"
#include "app/CTAMBFrontController.h"
#include "app/IEngine.h"
#include "foundation/AppGlobals.h"
#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "foundation/StringUtil.h"
#include "package/CZorbYxpPackage.h"
#include "platform/os/ColonPath.h"
#include "platform/os/PlatformConfig.h"
#include "platform/os/Process.h"
#include "platform/os/Terminal.h"
#include "platform/os/Utf.h"
#include "platform/os/XmlEscape.h"
#include "platform/tamb/MovieCalls.h"
#include "platform/tamb/MovieWire.h"
#include "transaction/CZorbInstallTransaction.h"

namespace {

constexpr int kStandardErrorFd = 2;

using logging::Log;

std::string joined(const CZorbTypedVector<CString>& texts) {
  std::string out;
  for (const CString& t : texts) {
    if (!out.empty()) out += ", ";
    out += ToUtf8Lossy(t);
  }
  return out;
}

// In suppress mode nobody is asked: what a person would have been shown,
// and the answer the program gave in their place, goes to standard error.
void toStandardError(const std::string& text) {
  // On a terminal the movie's progress line may stand unfinished: the text
  // takes its place from the start of the line, and progress goes on below.
  const std::string line = (platform::isTerminal(kStandardErrorFd) ? "\r\033[K" : "") + text + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

// Whether a POSIX path lies in the temporary root, where every process's
// work folder is and what dead processes left goes at the next start.
bool InTemporaryRoot(const std::string& posix) {
  const std::filesystem::path path = std::filesystem::path(posix).lexically_normal();
  const std::filesystem::path root =
      std::filesystem::path(platform::PlatformConfig::current().tempRootFolder())
          .lexically_normal();
  if (root.empty() || !root.is_absolute()) return false;
  const std::filesystem::path below = path.lexically_relative(root);
  return !below.empty() && *below.begin() != "..";
}

}  // namespace

void CTAMBControllerUI::NoticeWhereNobodyIsAsked(const std::string& text) {
  if (g_isInSuppressMode) toStandardError(text);
}

bool CTAMBControllerUI::noCommand(const char* question) const {
  if (m_currentCommand) return false;
  Log(Logger::kError, std::string(question) + " asked without a running command", __LINE__);
  return true;
}

bool CTAMBControllerUI::ask(const std::vector<std::string>& values) const {
  std::vector<std::string> frame;
  frame.reserve(values.size() + 1);
  frame.push_back(m_currentCommand->getRequestId());
  frame.insert(frame.end(), values.begin(), values.end());
  return CRequestIdManager::getInstance()->SendCallbackAndWait(m_currentCommand,
                                                               makeArguments(frame));
}

void CTAMBControllerUI::post(const std::vector<std::string>& values) const {
  std::vector<std::string> frame;
  frame.reserve(values.size() + 1);
  frame.push_back(m_currentCommand->getRequestId());
  frame.insert(frame.end(), values.begin(), values.end());
  CTAMBFrontController::getInstance()->sendCallbackMessage(m_currentCommand->getCommandCBName(),
                                                           makeArguments(frame));
}

namespace {

std::vector<std::string> sourceValues(const CZorbPlexarUI::MessageSource& source) {
  std::vector<std::string> values;
  values.reserve(source.values.size());
  for (const CString& value : source.values) values.push_back(ToUtf8Lossy(value));
  return values;
}

}  // namespace

int CTAMBControllerUI::MessageBox(const char16_t* text, unsigned int type, bool log) const {
  return MessageBoxFor(MessageSource{}, text, type, log);
}

int CTAMBControllerUI::MessageBoxFor(const MessageSource& source, const char16_t* text,
                                     unsigned int type, bool log) const {
  const std::string message = ToUtf8Lossy(text);
  if (type == kNotice && log) {
    Log(Logger::kError, message, __LINE__);
    if (IEngine* engine = CTAMBFrontController::m_manager) engine->SetLastErrorText(CString(text));
  }
  // Nobody reads a notice in suppress mode: every one, error or not, goes to
  // standard error.
  if (type == kNotice && g_isInSuppressMode) toStandardError(message);
  if (!m_currentCommand) {
    int answer = 11;
    const char* said = " (nobody was asked: not done)";
    if (type == kYesNo) {
      answer = kAnswerYes;
      said = " (nobody was asked: answered yes)";
    } else if (type == 6 || type == kExistingItem) {
      answer = kAnswerOverwriteAll;
      said = " (nobody was asked: replaced, with all later ones)";
    } else if (type == kNotice) {
      said = "";
    }
    // A notice is on standard error already.
    if (g_isInSuppressMode && type != kNotice) toStandardError(message + said);
    return answer;
  }
  std::string shown = message;
  for (char& c : shown)
    if (c == '<' || c == '>') c = '\'';
  if (!ask(tamb::wire::MessageQuestion{type, shown, source.id, sourceValues(source)}.fields()))
    return type == kYesNo ? kAnswerNo : kAnswerCancel;
  return m_currentCommand->onRecvOKCancelMsg();
}

bool CTAMBControllerUI::ConfirmInstall(const char16_t* first, const char16_t* second) const {
  if (noCommand("ConfirmInstall")) return false;
  ask(tamb::wire::TextsQuestion{tamb::question::kLicence, {ToUtf8Lossy(first), ToUtf8Lossy(second)}}
          .fields());
  return m_currentCommand->OnConfirmLegalMsg();
}

bool CTAMBControllerUI::PromptForFolder(CString title, CString defaultFolder, bool /*flag*/,
                                        CString& chosen) const {
  return PromptForFolderFor(MessageSource{}, title, defaultFolder, chosen);
}

bool CTAMBControllerUI::PromptForFolderFor(const MessageSource& source, CString title,
                                           CString defaultFolder, CString& chosen) const {
  if (!m_currentCommand) return false;
  Log(Logger::kDebug, "Prompt a folder to install the specified file", __LINE__);
  // Only proposed: nothing is made for a folder the person may decline.
  // A folder the program removes when it ends is no folder to propose, so
  // without a default of its own the person names one.
  std::string posix;
  if (defaultFolder.GetLength()) {
    if (const std::optional<std::string> converted = platform::colonToPosix(ToU16(defaultFolder)))
      posix = *converted;
    else
      Log(Logger::kFatal, "the default prompt folder is not existing", __LINE__);
  }
  if (!posix.empty() && InTemporaryRoot(posix)) {
    Log(Logger::kDebug, "A default folder in the temporary root is not proposed: " + posix,
        __LINE__);
    posix.clear();
  }
  const std::vector<std::string> values = sourceValues(source);
  ask(tamb::wire::FolderQuestion{ToUtf8Lossy(title), posix, source.id,
                                 values.empty() ? std::string() : values.front()}
          .fields());
  std::string folder;
  if (!m_currentCommand->onHandlePromptMsg(folder)) return false;
  CString wide;
  CZorbOS::ansiCharToCString(folder.c_str(), wide);
  return CZorbOS::convertPath(ToU16(wide), chosen, true);
}

bool CTAMBControllerUI::PromptForLocale(CString productName, CString extensionName,
                                        CZorbTypedVector<CString> locales, CString& chosen) const {
  chosen.Empty();
  if (noCommand("PromptForLocale")) return false;
  tamb::wire::LocaleQuestion question{ToUtf8Lossy(productName), ToUtf8Lossy(extensionName), {}};
  for (const CString& locale : locales) question.locales.push_back(ToUtf8Lossy(locale));
  if (!ask(question.fields())) return false;
  const tamb::wire::ChosenAnswer answer =
      tamb::wire::ChosenAnswer::read(m_currentCommand->argumentFields());
  if (!answer.chosen || !answer.complete) {
    Log(Logger::kError, "Receive error arguments on responding select locale message", __LINE__);
    return false;
  }
  CZorbOS::ansiCharToCString(answer.value.c_str(), chosen);
  Log(Logger::kDebug, "The chosen locale is " + answer.value, __LINE__);
  return true;
}

bool CTAMBControllerUI::CreateKXIFromStandaloneWBXS(CString folder, CString packageName,
                                                    CString third) const {
  if (noCommand("CreateKXIFromStandaloneWBXS")) return false;
  if (!ask(tamb::wire::StandaloneQuestion{ToUtf8Lossy(folder), ToUtf8Lossy(packageName),
                                          ToUtf8Lossy(third)}
               .fields()))
    return false;
  const tamb::wire::YesNoAnswer answer =
      tamb::wire::YesNoAnswer::read(m_currentCommand->argumentFields());
  if (answer.complete && answer.yes) return true;
  Log(Logger::kError, "Receive error arguments on responding create kxi message", __LINE__);
  return false;
}

void CTAMBControllerUI::ShowProgress(const char16_t* /*title*/, const char16_t* /*text*/,
                                     bool /*flag*/) {
  m_currProgress = 0;
  Log(Logger::kDebug, "Show progress", __LINE__);
}

void CTAMBControllerUI::SetProgressCount(int total) {
  Log(Logger::kDebug, "SetProgressCount:" + std::to_string(total), __LINE__);
  m_totalProgressCount = total;
}

void CTAMBControllerUI::UpdateProgress(int index) {
  UpdateProgressWithPriProductCount(index, -1);
}

void CTAMBControllerUI::UpdateProgressWithPriProductCount(int index, int primaryCount) {
  if (!m_currentCommand) return;
  if (m_totalProgressCount <= 0) {
    // Nothing to measure against: no progress is shown.
    Log(Logger::kDebug, "Progress without a total is not sent", __LINE__);
    return;
  }
  int64_t percent = static_cast<int64_t>(index) * 100 / m_totalProgressCount;
  if (percent > INT_MAX) percent = INT_MAX;
  if (percent < INT_MIN) percent = INT_MIN;
  const int progress = static_cast<int>(percent);
  // Called for every file: only a change of the figure is worth a line.
  if (progress == m_currProgress) return;
  m_currProgress = progress;
  Log(Logger::kDebug,
      "Update index:" + std::to_string(index) + ", progress:" + std::to_string(progress) +
          ", primaryProductCount:" + std::to_string(primaryCount),
      __LINE__);
  post(tamb::wire::ProgressQuestion{progress, primaryCount == -1  ? -1
                                              : primaryCount == 0 ? 1
                                                                  : primaryCount}
           .fields());
}

void CTAMBControllerUI::HideProgress() {
  if (!m_currentCommand) return;
  m_currProgress = 0;
  Log(Logger::kDebug, "Hide progress", __LINE__);
  post(tamb::wire::ProgressQuestion{100, -1}.fields());
}

bool CTAMBControllerUI::GetInstallType(AdminInstallType& /*type*/) {
  return true;
}

bool CTAMBControllerUI::Supports(CString productName, CString kxiProductName, CString kxiVersion,
                                 CString kxiMaxVersion, bool minOpen, bool maxOpen, int mode) {
  if (noCommand("Supports")) return false;
  if (!ask(tamb::wire::SupportsQuestion{ToUtf8Lossy(productName), ToUtf8Lossy(kxiProductName),
                                        ToUtf8Lossy(kxiVersion), ToUtf8Lossy(kxiMaxVersion),
                                        minOpen, maxOpen, mode == 1 || mode == 2 ? mode : 0}
               .fields()))
    return false;
  const std::vector<std::string> fields = m_currentCommand->argumentFields();
  if (fields.empty()) {
    Log(Logger::kError, "No answer to the supports question: taken as not supported", __LINE__);
    return false;
  }
  Log(Logger::kDebug, "Supports answer: " + fields.front(), __LINE__);
  // Read as a number, as the movie has always been read here.
  return tamb::wire::ChoiceAnswer::read(fields).choice == 0;
}

namespace {

// Where Nimbrel lies inside the program's bundle, from the application
// folder; empty when that folder lies in no bundle.
std::string nimbrelPath() {
  static constexpr std::string_view kContents = "/Contents/";
  const size_t at = gAppPath.rfind(kContents);
  if (at == std::string::npos) return std::string();
  return gAppPath.substr(0, at + kContents.size() - 1) +
         "/MacOS/Nimbrel.app/Contents/MacOS/Nimbrel";
}

// The lines of the answer: each line feed ends one; what follows the last
// is not a line.
std::vector<std::string> answerLines(const std::string& output) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(output.substr(start, end - start));
  return lines;
}

// The count line as atoi reads it, without its overflow: leading blanks, a
// sign, digits; anything else ends the number. Clamped far beyond any count
// the lines can hold.
int64_t countOf(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || (line[i] >= '\t' && line[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  int64_t value = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
    value = std::min<int64_t>(value * 10 + (line[i] - '0'), INT32_MAX);
  return negative ? -value : value;
}

}  // namespace

bool CTAMBControllerUI::validation(CZorbTypedVector<CString> input,
                                   CZorbTypedVector<CString>& output) const {
  m_validationDeclined = false;
  std::string request = "to request brio to validation: ";
  for (const CString& text : input) request += " " + ToUtf8Lossy(text) + ";";
  Log(Logger::kDebug, request, __LINE__);

  // A package that does not start as a package does (an extension's files
  // zipped with a zip tool) is not worth a check of its signatures: the
  // engine tells the person what is wrong with it, once.
  if (input.size() >= 3 && input[0] == u"0") {
    CString package;
    // The conversion reads entities: the path on disk goes escaped.
    std::u16string escaped;
    platform::appendXmlEscaped(escaped, std::u16string_view(input[2].Get(), input[2].GetLength()));
    if (CZorbOS::convertPath(escaped, package, false)) {
      if (const std::string mark = CZorbYxpPackage::ZipToolMarkOf(package); !mark.empty()) {
        Log(Logger::kError, "Signature validation: the package " + mark, __LINE__);
        return false;
      }
    }
  }

  const std::string nimbrel = nimbrelPath();
  if (nimbrel.empty()) {
    Log(Logger::kError, "Signature validation: the program lies in no bundle: " + gAppPath,
        __LINE__);
    return false;
  }

  // The request goes on Nimbrel's standard input, each text ended by a
  // zero byte: a name may be longer than a command line can hold.
  platform::SpawnOptions options;
  options.arguments.push_back(nimbrel);
  std::string& texts = options.input;
  texts += g_isInSuppressMode ? "0" : "1";
  texts += '\0';
  for (const CString& text : input) {
    const std::string bytes = ToUtf8Lossy(text);
    if (bytes.find('\0') != std::string::npos) {
      Log(Logger::kError, "Signature validation: a text to check holds a zero character", __LINE__);
      return false;
    }
    texts += bytes;
    texts += '\0';
  }
  // Read while it runs, so a long answer can't fill the pipe and stall
  // both sides; one that never ends is stopped.
  options.timeoutMs = kValidationTimeoutMs;
  options.maxOutputBytes = kMaxValidationAnswerBytes;
  // Out of the terminal's reach, it ends when the operation it serves is
  // cancelled, by whoever may cancel that.
  options.cancelled = &CZorbInstallTransaction::CancelRequested;
  const platform::SpawnResult run = platform::runProcess(options);

  if (run.startError != 0) {
    Log(Logger::kError,
        "Signature validation could not start " + nimbrel + ": " + std::strerror(run.startError),
        __LINE__);
    return false;
  }
  if (!run.errorOutput.empty()) Log(Logger::kDebug, "Nimbrel: " + run.errorOutput, __LINE__);
  if (run.cancelled) {
    Log(Logger::kError, "Signature validation was stopped: the operation was cancelled.", __LINE__);
    return false;
  }
  if (run.timedOut) {
    Log(Logger::kError,
        "Signature validation did not finish within " +
            std::to_string(kValidationTimeoutMs / 1000) + " s and was stopped.",
        __LINE__);
    return false;
  }
  if (run.signal != 0) {
    Log(Logger::kError,
        "Signature validation failed. Ended by signal " + std::to_string(run.signal), __LINE__);
    return false;
  }
  if (run.exitCode != 0) {
    Log(Logger::kError, "Signature validation failed. Exit code = " + std::to_string(run.exitCode),
        __LINE__);
    return false;
  }
  if (run.output.empty()) {
    Log(Logger::kError, "Signature validation returned null data.", __LINE__);
    return false;
  }
  if (run.outputTruncated) {
    Log(Logger::kError, "Signature validation returned more than the answer may hold.", __LINE__);
    return false;
  }

  const std::vector<std::string> lines = answerLines(run.output);
  if (lines.size() < 3) {
    Log(Logger::kError, "Argument count of responding validation message is less then 3.",
        __LINE__);
    return false;
  }
  const int64_t count = countOf(lines[2]);
  // Where the warnings or reasons start, when the count fits the lines.
  const bool countFits = count >= 1 && 3 + 4 * count <= static_cast<int64_t>(lines.size());
  if (lines[0] != "0") {
    Log(Logger::kError, "Signature validation failed.", __LINE__);
    std::string reasons;
    for (size_t i = countFits ? static_cast<size_t>(3 + 4 * count) : 3; i < lines.size(); ++i) {
      Log(Logger::kError, "Signature validation: " + lines[i], __LINE__);
      reasons += (reasons.empty() ? "" : "\n") + lines[i];
    }
    // The person learns which entry or certificate failed, not only that
    // the package was refused.
    if (!reasons.empty()) showRefusal(reasons);
    return false;
  }
  if (lines.size() < 7) {
    Log(Logger::kError, "Argument count of responding validation message is less then 7.",
        __LINE__);
    return false;
  }
  if (!countFits) {
    Log(Logger::kError,
        "Signature validation answered " + lines[2] + " signatures in " +
            std::to_string(lines.size()) + " lines.",
        __LINE__);
    return false;
  }

  const size_t warningsAt = static_cast<size_t>(3 + 4 * count);
  for (size_t i = 3; i < warningsAt; ++i) {
    CString text;
    CZorbOS::ansiCharToCString(lines[i].c_str(), text);
    output.push_back(text);
    Log(Logger::kDebug, "Signature validation: " + lines[i], __LINE__);
  }
  if (lines[1] != "1") return true;
  if (g_isInSuppressMode) {
    for (size_t i = warningsAt; i < lines.size(); ++i)
      toStandardError("Plexar: warning: " + lines[i] +
                      " Going on: without -i a signature warning is accepted.");
    return true;
  }

  if (noCommand("The signature warning")) return false;
  tamb::wire::TextsQuestion question{tamb::question::kSignatureWarning, {}};
  question.texts.assign(lines.begin() + static_cast<std::ptrdiff_t>(warningsAt), lines.end());
  if (!ask(question.fields())) return false;
  const tamb::wire::YesNoAnswer answer =
      tamb::wire::YesNoAnswer::read(m_currentCommand->argumentFields());
  if (!answer.complete) {
    Log(Logger::kError,
        "Signature validation warning response is returned with wrong argument count.", __LINE__);
    return false;
  }
  m_validationDeclined = !answer.yes;
  return answer.yes;
}

void CTAMBControllerUI::showRefusal(const std::string& reasons) const {
  if (g_isInSuppressMode || !m_currentCommand) {
    toStandardError("Plexar: " + reasons);
    return;
  }
  ask(tamb::wire::MessageQuestion{kNotice, reasons, 0, {}}.fields());
}

void CTAMBControllerUI::ShowRequiredProducts(CZorbTypedVector<CString> products) {
  if (noCommand("ShowRequiredProducts")) return;
  Log(Logger::kDebug, "Show required products: " + joined(products), __LINE__);
  // The engine lists them as texts in the wire's layout.
  std::vector<std::string> texts{tamb::question::kRequiredProducts};
  for (const CString& product : products) texts.push_back(ToUtf8Lossy(product));
  if (!ask(tamb::wire::RequiredProductsQuestion::read(texts).fields())) return;
  const std::vector<std::string> answer = m_currentCommand->argumentFields();
  if (answer.empty())
    Log(Logger::kDebug, "No answer to the required products", __LINE__);
  else
    Log(Logger::kDebug, "Required products answer: " + answer.front(), __LINE__);
}

int CTAMBControllerUI::ShowFailedPrimaryProduct(CString product) {
  if (noCommand("ShowFailedPrimaryProduct"))
    return CZorbPlexarUI::ShowFailedPrimaryProduct(product);
  Log(Logger::kDebug, "Show failed primary product: " + ToUtf8Lossy(product), __LINE__);
  if (!ask(tamb::wire::TextsQuestion{tamb::question::kOtherProduct, {ToUtf8Lossy(product)}}
               .fields()))
    return kAnswerCancel;
  return m_currentCommand->onRecvOKCancelMsg();
}
