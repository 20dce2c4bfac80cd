/*
 * Writes an XML object's tree, or any text, to a file. Save builds the text, and WriteDocument
 * encodes it: an optional byte-order mark from StartDocument, then the units from AppendEncoded.
 * It checks the result against a size limit and hands the bytes to WriteBytes. WriteStreamed
 * resolves the colon path and unlocks a locked existing file, locking it again on failure. It
 * writes through an atomic writer, giving a new file its type and creator before commit. Failures
 * are logged and return -1, or kSaveTooLarge for an oversized document.
 */
#include "foundation/CZorbXmlFile.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "foundation/CZorbUnicodeConverter.h"
#include "foundation/Logger.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Catalog.h"
#include "platform/os/ColonPath.h"
#include "platform/os/FileRef.h"
#include "platform/os/MacStatus.h"
#include "platform/os/TextEncodings.h"

namespace {

constexpr uint32_t kCreatorTtxt = 0x74747874;  // 'ttxt'
// Doublings of the output buffer before a text is given up as unencodable.
constexpr int kEncodeAttempts = 8;

// Takes the caller's line, so the log points at the check that failed.
void LogSaveError(const std::string& what, const char16_t* path, int line) {
  Logger::write(
      Logger::kError,
      u"cannot save " + std::u16string(path) + u": " + std::u16string(what.begin(), what.end()),
      __FILE__, line);
}

// The POSIX path a save writes: the existing file (names matched as the file
// layer matches them), else the name inside the existing folder.
std::optional<std::string> TargetPath(const char16_t* path, bool& exists, platform::FSRef& ref) {
  // Reset first, so every failed lookup leaves it false.
  exists = false;
  const std::optional<std::string> posix = platform::colonToPosix(path);
  // A path ending in '/' names a folder, so no file path is produced.
  if (!posix || posix->empty() || posix->back() == '/') return std::nullopt;
  // An existing file is written at its resolved path, so the save replaces that file even when the
  // given name only matches it.
  if (platform::resolvePath(*posix, ref) == platform::noErr) {
    exists = true;
    return ref.path;
  }
  // Example: "/a/b.xml" gives slash 2, folder "/a/" and name "b.xml"; without a slash, rfind gives
  // npos, slash + 1 wraps to 0 and folder is empty.
  const size_t slash = posix->rfind('/');
  const std::string folder = posix->substr(0, slash + 1);
  const std::string name = posix->substr(slash + 1);
  platform::FSRef folderRef;
  if (name.empty() || platform::resolvePath(folder, folderRef) != platform::noErr)
    return std::nullopt;
  // Only the folder must exist; the name is joined as given.
  return platform::joinPath(folderRef.path, name);
}

// The text in the encoding, behind the encoding's byte-order mark when
// byteOrderMark is set.
bool Encode(const char16_t* units, uint32_t length, uint32_t encoding, bool byteOrderMark,
            std::string& bytes) {
  // Replaces whatever bytes held, so the result is the mark followed by this text only.
  CZorbXmlFile::StartDocument(encoding, byteOrderMark, bytes);
  return CZorbXmlFile::AppendEncoded(units, length, encoding, bytes);
}

bool Encode(const CString& text, uint32_t encoding, bool byteOrderMark, std::string& bytes) {
  return Encode(text.Get(), static_cast<uint32_t>(text.GetLength()), encoding, byteOrderMark,
                bytes);
}

}  // namespace

void CZorbXmlFile::StartDocument(uint32_t encoding, bool byteOrderMark, std::string& bytes) {
  unsigned char mark[4];
  const uint32_t markLength =
      byteOrderMark ? CZorbUnicodeConverter::GetEncodingsByteOrderMark(mark, sizeof mark, encoding)
                    : 0;
  // Without byteOrderMark the length is 0 and bytes ends up empty.
  bytes.assign(reinterpret_cast<const char*>(mark), markLength);
}

bool CZorbXmlFile::AppendEncoded(const char16_t* units, uint32_t length, uint32_t encoding,
                                 std::string& bytes) {
  using Conv = CZorbUnicodeConverter;
  // Output of this call begins here; a failed UTF-8 attempt trims back to it and keeps earlier
  // bytes.
  const size_t start = bytes.size();
  if (length == 0) return true;
  // UTF-8, the form of every description the program writes, is sized
  // exactly and written in place: a description of many thousand entries
  // would otherwise hold four bytes a unit, and then a second copy.
  if (Conv::EncodingIsUTF8(encoding)) {
    // Plain ASCII, most of what is written, is narrowed unit by unit; both
    // loops take whole vectors at a time.
    char16_t all = 0;
    for (uint32_t i = 0; i < length; ++i) all |= units[i];
    if (all < 0x80) {
      bytes.resize(start + length);
      char* out = bytes.data() + start;
      for (uint32_t i = 0; i < length; ++i) out[i] = static_cast<char>(units[i]);
      return true;
    }
    // Exact UTF-8 size: 1, 2 or 3 bytes a unit, 4 for a high surrogate followed by a low one,
    // which consumes both; a lone surrogate counts 3. Example: U+00E9 then the pair D83D DE00
    // gives 2 + 4 = 6.
    uint64_t size = 0;
    for (uint32_t i = 0; i < length; ++i) {
      const char16_t unit = units[i];
      const bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length &&
                        units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
      size += unit < 0x80 ? 1 : unit < 0x800 ? 2 : pair ? 4 : 3;
      if (pair) ++i;
    }
    // A size that would not fit the converter's 32-bit capacity with its extra byte goes to the
    // general loop.
    if (size < UINT32_MAX) {
      bytes.resize(start + size + 1);
      int32_t status = 0;
      uint32_t written = 0;
      Conv::ConvertUTF16ToScriptText(encoding, units, length, bytes.data() + start,
                                     static_cast<uint32_t>(size + 1), status, &written);
      // A full buffer or a missing converter discards this try and falls through; any other
      // non-zero status keeps the output, with substitutes logged.
      if (status != platform::textstatus::kOutputBufferFull && status != Conv::kNoConverter) {
        if (status != 0)
          Logger::write(Logger::kInfo, "broken characters were saved as substitutes", __FILE__,
                        __LINE__);
        bytes.resize(start + written);
        return true;
      }
      bytes.resize(start);
    }
  }

  // General path: starts at the converter's maximum estimate plus one and doubles on a full
  // buffer, so with N to start the last try has 128N; still full, encoding fails.
  std::vector<char> buffer(Conv::GetMaxBufSizeToConvertToScript(encoding, length) + 1);
  for (int attempt = 0; attempt < kEncodeAttempts; ++attempt) {
    int32_t status = 0;
    uint32_t written = 0;
    Conv::ConvertUTF16ToScriptText(encoding, units, length, buffer.data(),
                                   static_cast<uint32_t>(buffer.size()), status, &written);
    if (status == platform::textstatus::kOutputBufferFull) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // The caller reports the encoding as unwritable.
    if (status == Conv::kNoConverter) return false;
    if (status != 0)
      Logger::write(Logger::kInfo,
                    "characters that text encoding " + std::to_string(encoding) +
                        " lacks were saved as substitutes",
                    __FILE__, __LINE__);
    bytes.append(buffer.data(), written);
    return true;
  }
  return false;
}

CZorbXmlFile::CZorbXmlFile() : m_encoding(CZorbUnicodeConverter::GetDefaultEncoding()) {}

CZorbXmlFile::CZorbXmlFile(const CZorbXmlFile& other)
    : CZorbXmlObject(other), m_xmlDecl(other.m_xmlDecl), m_encoding(other.m_encoding) {}

CZorbXmlFile& CZorbXmlFile::operator=(const CZorbXmlFile& other) {
  // Self-assignment would otherwise copy members onto themselves.
  if (this == &other) return *this;
  CZorbXmlObject::operator=(other);
  m_xmlDecl = other.m_xmlDecl;
  m_encoding = other.m_encoding;
  return *this;
}

CZorbXmlFile::~CZorbXmlFile() = default;

int CZorbXmlFile::Save(const char16_t* path) {
  if (!path) return -1;
  // The parser refuses documents nested deeper than kMaxDepth, so a deeper tree is not saved.
  if (IsNestedDeeperThan(kMaxDepth)) return RefuseSave(path, "the tree is nested too deeply");
  CZorbString text;
  // A build failure is logged and nothing is written, leaving the old file as it was.
  try {
    BuildXml(0, text);
  } catch (const std::exception& error) {
    return RefuseSave(path, error.what());
  }
  return DoSave(path, text);
}

int CZorbXmlFile::RefuseSave(const char16_t* path, const std::string& why) {
  LogSaveError(why, path ? path : u"", __LINE__);
  return -1;
}

int CZorbXmlFile::DoSave(const char16_t* path, const CZorbString& text) {
  // Saves always carry a byte-order mark, and are limited to m_largestDocument bytes.
  return WriteDocument(path, text, m_encoding, true, nullptr, m_largestDocument);
}

int CZorbXmlFile::WriteDocument(const char16_t* path, const CString& text, uint32_t encoding) {
  return WriteDocument(path, text, encoding, true);
}

int CZorbXmlFile::WriteDocument(const char16_t* path, const CString& text, uint32_t encoding,
                                bool byteOrderMark, int* folderSyncError, int64_t largest) {
  // Cleared first, so every early return reports no folder error.
  if (folderSyncError) *folderSyncError = 0;
  if (!path) return -1;

  std::string bytes;
  if (!Encode(text, encoding, byteOrderMark, bytes)) {
    LogSaveError("the text encoding " + std::to_string(encoding) + " cannot be written", path,
                 __LINE__);
    return -1;
  }
  // A limit of 0 or less means none; the check is on encoded bytes, mark included. Example: limit
  // 1000, 1003 bytes gives kSaveTooLarge and nothing is written.
  if (largest > 0 && static_cast<uint64_t>(bytes.size()) > static_cast<uint64_t>(largest)) {
    LogSaveError(std::to_string(bytes.size()) + " bytes are more than the " +
                     std::to_string(largest) + " its reader takes",
                 path, __LINE__);
    return kSaveTooLarge;
  }
  return WriteBytes(path, bytes, folderSyncError);
}

int CZorbXmlFile::WriteDocument(const char16_t* path, std::u16string&& text, uint32_t encoding,
                                bool byteOrderMark) {
  if (!path) return -1;
  std::string bytes;
  // Encode takes a 32-bit length, so longer text cannot be passed.
  if (text.size() > UINT32_MAX ||
      !Encode(text.data(), static_cast<uint32_t>(text.size()), encoding, byteOrderMark, bytes)) {
    LogSaveError("the text encoding " + std::to_string(encoding) + " cannot be written", path,
                 __LINE__);
    return -1;
  }
  // Frees the units before writing, so only the encoded bytes are held during the write.
  std::u16string().swap(text);
  return WriteBytes(path, bytes);
}

int CZorbXmlFile::WriteBytes(const char16_t* path, std::string_view bytes, int* folderSyncError) {
  // The whole buffer goes through the sink once; success is a 0 from it.
  return WriteStreamed(
      path, [bytes](const ByteSink& sink, std::string&) { return sink(bytes) == 0; },
      folderSyncError);
}

int CZorbXmlFile::WriteStreamed(
    const char16_t* path,
    const std::function<bool(const ByteSink& sink, std::string& why)>& produce,
    int* folderSyncError) {
  if (folderSyncError) *folderSyncError = 0;
  if (!path) return -1;
  bool exists = false;
  platform::FSRef ref;
  const std::optional<std::string> target = TargetPath(path, exists, ref);
  if (!target) {
    LogSaveError("no such folder", path, __LINE__);
    return -1;
  }

  // A locked file is unlocked first, so the new one is writable; a failed
  // save locks it again.
  platform::CatalogInfo before;
  bool unlocked = false;
  // Only an existing file's lock is changed; a file whose catalog information cannot be read is
  // left as it is.
  if (exists && platform::getCatalogInfo(ref, before) == platform::noErr &&
      (before.nodeFlags & platform::kNodeLocked)) {
    if (platform::setLocked(ref, false) != platform::noErr) {
      LogSaveError("the file is locked", path, __LINE__);
      return -1;
    }
    unlocked = true;
  }

  // Restores the permissions read before the unlock; runs on each failure path after the writer is
  // made.
  const auto lockAgain = [&] {
    if (unlocked &&
        platform::setCatalogInfo(ref, platform::kCatPermissions, before) != platform::noErr)
      LogSaveError("the file could not be locked again", path, __LINE__);
  };
  platform::AtomicFileWriter writer(*target);
  // 0 means the temporary file is ready; anything else skips the producer.
  int error = writer.begin();  // errno
  bool produced = false;
  std::string why;
  if (!error) {
    // After the first error no further part is written and that error is returned each time; empty
    // parts are skipped.
    const ByteSink sink = [&writer, &error](std::string_view part) {
      if (!error && !part.empty()) error = writer.write(part.data(), part.size());
      return error;
    };
    // A throwing producer still has the temporary file abandoned and the lock restored before the
    // exception leaves.
    try {
      produced = produce(sink, why);
    } catch (...) {
      writer.abandon();
      lockAgain();
      throw;
    }
  }
  // The producer declined without a write error: nothing is committed, and a reason is logged when
  // one was given.
  if (!error && !produced) {
    writer.abandon();
    lockAgain();
    if (!why.empty()) LogSaveError(why, path, __LINE__);
    return -1;
  }
  int32_t status = platform::noErr;  // Mac status
  // Set on the temporary file, so the type is in place when commit brings the file in.
  if (!error && !exists) {
    // A new file is a text file, as the file layer creates them.
    uint8_t info[platform::kFinderInfoSize] = {};
    platform::setFinderInfoType(info, platform::kTextFileType);
    platform::setFinderInfoCreator(info, kCreatorTtxt);
    status = platform::writeFinderInfo(writer.tempPath(), info);
  }
  // Commit runs only after every earlier step succeeded.
  if (!error && status == platform::noErr) error = writer.commit();
  if (error || status != platform::noErr) {
    writer.abandon();
    lockAgain();
    // A write error is reported before a type failure when both happen.
    LogSaveError(error ? "writing failed (errno " + std::to_string(error) + ")"
                       : "the file type could not be set (status " + std::to_string(status) + ")",
                 path, __LINE__);
    return -1;
  }
  // A failed folder sync is handed back separately; the save still returns 0.
  if (folderSyncError) *folderSyncError = writer.folderSyncError();
  return 0;
}
