#include "app/CConvertKxiFileToKxiBrioFileCommand.h"

#include <string>

#include "app/CommandText.h"
#include "extension/CZorbExtension.h"
#include "extension/ExtensionXml.h"
#include "foundation/CZorbOS.h"
#include "foundation/CZorbPath.h"
#include "foundation/Logger.h"
#include "foundation/MessageIds.h"
#include "foundation/StringUtil.h"
#include "platform/os/FileSystem.h"
#include "platform/tamb/MovieWire.h"
#include "transaction/CZorbBusyFileHelper.h"

namespace {

using logging::Log;

}  // namespace

bool CConvertKxiFileToKxiBrioFileCommand::parseArguments() {
  const tamb::wire::ConvertCall call = tamb::wire::ConvertCall::read(argumentFields());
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
  if (!CZorbOS::convertPath(std::u16string(m_source.Get()), source, true)) {
    Log(Logger::kDebug, "Can not convert.", __LINE__);
    SetResponse(false);
    return;
  }
  CZorbExtension extension;
  const int loaded = extension.Load(source, nullptr);
  // A description that breaks off loads as far as it goes: converting that
  // part would pass for the whole. Its refusal says where and why.
  if (extension.m_notWellFormed.line != 0) {
    Log(Logger::kDebug, "Can not convert.", __LINE__);
    CString shown;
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
  if (folder.GetLength() && folder.GetAt(folder.GetLength() - 1) != u':') folder += u":";
  output.SetFolder(folder);
  output.SetFileName(name);
  output.SetExtension(u"kxi_brio");
  extension.m_path = output;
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
