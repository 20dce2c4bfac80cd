#include "foundation/FileLimits.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/CFile.h"
#include "foundation/MessageIds.h"
#include "platform/os/ColonPath.h"
#include "platform/os/FileSystem.h"
#include "platform/widechar/Format.h"

namespace filelimit {

namespace {

// Through CFile's look-up: its size from the descriptor it opened.
Outcome ReadThroughCFile(const char16_t* path, int64_t limit, std::string& bytes, int64_t* size) {
  CFile file;
  // Raw: read once into the caller's buffer, no window between.
  if (!file.Open(path, 0, true)) return Outcome::kFailed;
  const int64_t length = file.GetLength();
  if (size) *size = length;
  if (length < 0) return Outcome::kFailed;
  if (length > limit || static_cast<uint64_t>(length) > bytes.max_size()) return Outcome::kTooLarge;
  bytes.resize(static_cast<size_t>(length));
  size_t got = 0;
  while (got < bytes.size()) {
    const size_t chunk = std::min<size_t>(bytes.size() - got, UINT32_MAX);
    const uint32_t n = file.Read(bytes.data() + got, static_cast<uint32_t>(chunk));
    if (n == 0) break;
    got += n;
  }
  // One byte more tells a file that grew; it is never kept.
  char more = 0;
  if (got == bytes.size() && file.Read(&more, 1) == 0) return Outcome::kRead;
  bytes.clear();
  return Outcome::kChanged;
}

thread_local HeldReads* t_heldReads = nullptr;

CString Decimal(int64_t value) {
  const std::string text = std::to_string(value);
  return CString(std::u16string(text.begin(), text.end()).c_str());
}

CString Format(unsigned int id, const CString& a) {
  CString format, text;
  if (format.LoadString(id)) text.Format(platform::RuntimeFormat(format.Get()), a);
  return text;
}

CString Format(unsigned int id, const CString& a, const CString& b) {
  CString format, text;
  if (format.LoadString(id)) text.Format(platform::RuntimeFormat(format.Get()), a, b);
  return text;
}

}  // namespace

HeldReads::HeldReads(platform::HeldTree& tree) : m_tree(tree), m_previous(t_heldReads) {
  t_heldReads = this;
}

HeldReads::~HeldReads() {
  t_heldReads = m_previous;
}

Outcome ReadWhole(const char16_t* path, int64_t limit, std::string& bytes, int64_t* size) {
  bytes.clear();
  if (size) *size = 0;
  if (!path || limit < 0) return Outcome::kFailed;
  if (HeldReads* held = t_heldReads) {
    const std::string& root = held->m_tree.root();
    const std::optional<std::string> posix = platform::colonToPosix(std::u16string_view(path));
    if (posix && !root.empty() && posix->size() > root.size() + 1 &&
        posix->compare(0, root.size() + 1, root + "/") == 0) {
      int fd = -1;
      platform::HeldTree::Stop stop;
      if (const int err = held->m_tree.openFile(posix->substr(root.size() + 1), fd, stop)) {
        if (held->m_refusal == 0 && err != ENOENT) {
          held->m_refusal = err;
          held->m_stop = stop;
        }
        return Outcome::kFailed;
      }
      const Outcome read =
          platform::readOpenFileBounded(fd, static_cast<uint64_t>(limit), bytes, size);
      platform::closeQuietly(platform::fileSystem(), fd);
      return read;
    }
  }
  // A path that names a file as spelled (as most do) is opened at once: the
  // look-up through the reference cache costs more than reading a small
  // file. Nothing but a link, or nothing at all, standing there so leaves
  // it to the look-up, which may find another spelling.
  const std::u16string_view colon(path);
  if (!colon.empty() && colon.back() != u':')
    if (const std::optional<std::string> posix = platform::colonToPosix(colon)) {
      int err = 0;
      const Outcome read =
          platform::readFileBounded(*posix, false, static_cast<uint64_t>(limit), bytes, size, &err);
      if (read != Outcome::kFailed || err == 0) return read;
      if (err != ENOENT && err != ENOTDIR && err != ELOOP && err != ENAMETOOLONG) return read;
    }
  return ReadThroughCFile(path, limit, bytes, size);
}

Outcome ReadWholePosix(const std::string& path, int64_t limit, std::string& bytes, int64_t* size) {
  if (limit < 0) {
    bytes.clear();
    return Outcome::kFailed;
  }
  return platform::readFileBounded(path, true, static_cast<uint64_t>(limit), bytes, size);
}

CString Refusal(Outcome outcome, const CString& shown, int64_t limit) {
  if (outcome == Outcome::kTooLarge) return Format(msg::kFileTooLarge, shown, Decimal(limit >> 20));
  if (outcome == Outcome::kChanged) return Format(msg::kFileChangedWhileRead, shown);
  return CString();
}

}  // namespace filelimit
