/*
 * Carries out the movie's convert call. parseArguments takes the description path and the
 * destination folder from the call's fields. execute loads the description and writes it, without
 * its configuration-change section, as a kxi_brio file in that folder. Every return path sends
 * exactly one reply: SetResponse(false) for a plain failure, SetRefusal when there is a reason to
 * show, or SetResponse(true) on success. The load runs with the source's folder held open, so a
 * link met while reading stops it with ELOOP.
 */
#include "app/CConvertKxiFileToKxiBrioFileCommand.h"

#include <cerrno>
#include <optional>
#include <string>

#include "app/CommandText.h"
#include "extension/CZorbExtension.h"
#include "extension/ExtensionXml.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbPath.h"
#include "foundation/FileLimits.h"
#include "foundation/Logger.h"
#include "foundation/MessageIds.h"
#include "foundation/StringUtil.h"
#include "platform/os/ColonPath.h"
#include "platform/os/FileRef.h"
#include "platform/os/FileSystem.h"
#include "platform/os/HeldTree.h"
#include "platform/os/Utf.h"
#include "platform/tamb/MovieWire.h"
#include "transaction/CZorbBusyFileHelper.h"

namespace {

using logging::Log;

}  // namespace

bool CConvertKxiFileToKxiBrioFileCommand::parseArguments() {
  const tamb::wire::ConvertCall call = tamb::wire::ConvertCall::read(argumentFields());
  // A malformed call is dropped before it is queued, and no reply is sent for it.
  if (!call.wellFormed) {
    Log(Logger::kDebug, "Wrong argument number.", __LINE__);
    return false;
  }
  m_source = commandText(call.description);
  m_destinationFolder = commandText(call.folder);
  return true;
}

void CConvertKxiFileToKxiBrioFileCommand::SetResponse(bool ok) {
  tamb::wire::ConvertReply reply;
  reply.status = ok ? tamb::reply::kDone : tamb::reply::kNothing;
  sendReply(reply.fields());
}

void CConvertKxiFileToKxiBrioFileCommand::SetRefusal(const CString& why) {
  tamb::wire::ConvertReply reply;
  reply.status = tamb::reply::kNothing;
  reply.refusal = commandUtf8(why);
  sendReply(reply.fields());
}

void CConvertKxiFileToKxiBrioFileCommand::execute() {
  Log(Logger::kDebug, "CConvertKxiFileToKxiBrioFileCommand is executed.", __LINE__);
  // A path that does not convert names nothing to read or write: "1".
  CString source;
  // A source that does not convert gets a plain failure with no reason.
  if (!CZorbOS::convertPath(std::u16string(m_source.Get()), source, true)) {
    Log(Logger::kDebug, "Can not convert.", __LINE__);
    SetResponse(false);
    return;
  }
  // Read through its folder held open, as what its load reads below it:
  // a link there is refused and named, never followed.
  platform::HeldTree tree;
  const std::optional<std::string> posix = platform::colonToPosix(U16View(source));
  // The folder is everything before the last '/'; for "/a.kxi" slash is 0, so "/" is opened. A
  // path with no slash, or a folder that fails to open, ends the command.
  const size_t slash = posix ? posix->rfind('/') : std::string::npos;
  if (slash == std::string::npos ||
      tree.open(slash == 0 ? std::string("/") : posix->substr(0, slash)) != 0) {
    Log(Logger::kDebug, "Can not convert.", __LINE__);
    SetResponse(false);
    return;
  }
  CZorbExtension extension;
  int loaded = 0;
  {
    // The refusal and the stop point are read while held is still in scope.
    filelimit::HeldReads held(tree);
    loaded = extension.Load(source, nullptr);
    if (held.refusal() == ELOOP) {
      Log(Logger::kDebug, "Can not convert.", __LINE__);
      const std::u16string shown =
          platform::utf8ToUtf16Lossy(platform::joinPath(tree.root(), held.stop().where));
      SetRefusal(extxml::FormatMessage(msg::kPackedItemIsLink,
                                       CString(shown.data(), static_cast<uint32_t>(shown.size()))));
      return;
    }
  }
  // A description that breaks off loads as far as it goes: converting that
  // part would pass for the whole. Its refusal says where and why.
  if (extension.m_notWellFormed.line != 0) {
    Log(Logger::kDebug, "Can not convert.", __LINE__);
    CString shown;
    // If the path cannot be converted for display, the source form is shown.
    if (!CZorbOS::convertPath(source, shown)) shown = source;
    const CZorbExtension::NotWellFormed& fault = extension.m_notWellFormed;
    SetRefusal(extxml::FormatMessage(msg::kDescriptionNotWellFormed, shown, fault.reason,
                                     FromUtf8(std::to_string(fault.line)),
                                     FromUtf8(std::to_string(fault.column))));
    return;
  }
  if (loaded != 0) {
    Log(Logger::kDebug, "Can not convert.", __LINE__);
    SetResponse(false);
    return;
  }
  CString folder;
  if (!CZorbOS::convertPath(std::u16string(m_destinationFolder.Get()), folder, true) ||
      !CZorbOS::DirectoryExists(folder)) {
    Log(Logger::kDebug, "Can not convert.", __LINE__);
    SetResponse(false);
    return;
  }
  CZorbPath output = source;
  const CString name = output.GetFileName();
  // A non-empty folder gets a trailing ':' so it is in folder form: "HD:Out" becomes "HD:Out:".
  if (folder.GetLength() && folder.GetAt(folder.GetLength() - 1) != u':') folder += u":";
  output.SetFolder(folder);
  output.SetFileName(name);
  output.SetExtension(u"kxi_brio");
  extension.m_path = output;
  // Cleared first, so the error reported after a failed save comes from this save and not from an
  // earlier write.
  platform::clearLastWriteError();
  if (extension.SaveWithoutConfigChangeSection(output) != 0) {
    Log(Logger::kDebug, "Can not convert.", __LINE__);
    // What the system said of the copy or its folder, for the person.
    SetRefusal(CZorbBusyFileHelper::NotWritable(output, platform::lastWriteError()));
    return;
  }
  Log(Logger::kDebug, "Convert succeeded.", __LINE__);
  SetResponse(true);
}
