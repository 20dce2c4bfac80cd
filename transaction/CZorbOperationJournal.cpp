#include "transaction/CZorbOperationJournal.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "foundation/CZorbOS.h"
#include "foundation/Logger.h"
#include "foundation/MessageIds.h"
#include "foundation/StringUtil.h"
#include "foundation/SuiteNames.h"
#include "foundation/UnitScan.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/ColonPath.h"
#include "platform/os/FileLock.h"
#include "platform/os/FileRef.h"
#include "platform/os/FileSystem.h"
#include "platform/os/MacStatus.h"
#include "platform/os/PlatformConfig.h"
#include "platform/os/PosixNames.h"
#include "platform/os/RandomBytes.h"
#include "platform/os/SpecialFolders.h"
#include "platform/os/TemporaryRoot.h"
#include "platform/os/Utf.h"
#include "transaction/StepFiles.h"

using namespace stepfiles;

namespace {

constexpr char16_t kHeader[] = u"PlexarJournal 3";
constexpr int kVersion = 3;
// Journals of the second form keep their saved copies in the work folder of
// their process in the temporary root.
constexpr char16_t kSecondHeader[] = u"PlexarJournal 2";
// Journals of the first form name no folders of their operation: nothing
// tells where their entries may act.
constexpr char16_t kFirstHeader[] = u"PlexarJournal 1";
constexpr char kSuffix[] = ".journal";
// A journal being made: no step has been announced in it yet.
constexpr char kPartialSuffix[] = ".partial";
// The journal could not be written: its folder, the system's reason.
// Bigger than any journal of ours: a file this size is not read.
constexpr size_t kMaxJournalBytes = size_t{1} << 30;

thread_local CZorbOperationJournal* t_current = nullptr;
std::atomic<bool> g_enabled{true};

// Before a save makes its change durable, the line that announced it is.
int SyncCurrent() {
  return t_current != nullptr ? t_current->Sync() : 0;
}

// The work folder a journal of the second form's process kept its saved
// copies in: the name of the journal without its own random tail.
std::string WorkFolderOf(const std::string& journal) {
  const size_t dash = journal.rfind('-');
  return dash == std::string::npos ? journal : journal.substr(0, dash);
}

// The folder of saved copies beside a journal (POSIX): its name without
// ".journal" or ".partial".
std::string SavedFolderOf(const std::string& journal) {
  const size_t dot = journal.rfind('.');
  const size_t slash = journal.rfind('/');
  return dot == std::string::npos || (slash != std::string::npos && dot < slash)
             ? journal
             : journal.substr(0, dot);
}

// Removes a tree through the file system the program's calls go through,
// without following a link; what can't be removed stays (logged).
void RemoveCopiesTree(const std::string& path) {
  platform::IFileSystem& fs = platform::fileSystem();
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    std::vector<platform::RawDirEntry> entries;
    (void)fs.listDirectory(path, entries);
    for (const platform::RawDirEntry& entry : entries) RemoveCopiesTree(path + "/" + entry.name);
    if (const int error = fs.rmdir(path); error != 0 && error != ENOENT)
      logging::Log(Logger::kError,
                   "The saved copies in " + path + " cannot be removed: " + std::strerror(error),
                   __LINE__);
    return;
  }
  if (const int error = fs.unlink(path); error != 0 && error != ENOENT)
    logging::Log(Logger::kError,
                 "The saved copy " + path + " cannot be removed: " + std::strerror(error),
                 __LINE__);
}

// Flushes a saved copy, and with deep everything in it when it is a
// folder. 0 or an errno.
int FlushSaved(const std::string& path, bool deep = true) {
  platform::IFileSystem& fs = platform::fileSystem();
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISLNK(st.st_mode)) return 0;
  if (S_ISDIR(st.st_mode) && deep) {
    std::vector<platform::RawDirEntry> entries;
    if (const int error = fs.listDirectory(path, entries); error != 0) return error;
    for (const platform::RawDirEntry& entry : entries)
      if (const int error = FlushSaved(path + "/" + entry.name); error != 0) return error;
  }
  int fd = -1;
  if (const int error =
          fs.open(path, O_RDONLY | O_NOFOLLOW | (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0), 0, fd);
      error != 0)
    return error;
  const int error = fs.fsync(fd);
  platform::closeQuietly(fs, fd);
  return error;
}

// CRC-32 (the common polynomial) eight bytes at a time from eight tables:
// a line is summed per file an operation changes.
struct CrcTables {
  uint32_t entries[8][256];
  constexpr CrcTables() : entries() {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t crc = n;
      for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
      entries[0][n] = crc;
    }
    for (uint32_t n = 0; n < 256; ++n)
      for (int k = 1; k < 8; ++k)
        entries[k][n] = (entries[k - 1][n] >> 8) ^ entries[0][entries[k - 1][n] & 0xFFu];
  }
};
constexpr CrcTables kCrcTables;

uint32_t Checksum(std::string_view bytes) {
  const auto& t = kCrcTables.entries;
  uint32_t crc = 0xFFFFFFFFu;
  const unsigned char* at = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t left = bytes.size();
  for (; left >= 8; left -= 8, at += 8) {
    const uint32_t low = crc ^ (uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 |
                                uint32_t{at[3]} << 24);
    crc = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^
          t[4][low >> 24] ^ t[3][at[4]] ^ t[2][at[5]] ^ t[1][at[6]] ^ t[0][at[7]];
  }
  for (; left > 0; --left, ++at) crc = (crc >> 8) ^ t[0][(crc ^ *at) & 0xFFu];
  return ~crc;
}

std::string Hex(uint32_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) out[static_cast<size_t>(i)] = digits[value & 15u];
  return out;
}

// A step's number in decimal, in units at digits.
std::u16string_view Digits(int value, char16_t (&digits)[16]) {
  char text[16];
  const char* const end = std::to_chars(text, text + sizeof text, value).ptr;
  size_t n = 0;
  for (const char* at = text; at != end; ++at) digits[n++] = static_cast<char16_t>(*at);
  return std::u16string_view(digits, n);
}

// Appends text to out in UTF-8 with the units that would end a field or a
// line written as "%XX", in one pass: a line is written per file, and
// paths are mostly plain ASCII, narrowed a run at a time. An unpaired
// surrogate becomes U+FFFD. Every unit gives at most three bytes, which the
// caller has room for at out.
char* PutField(char* out, std::u16string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  const char16_t* at = text.data();
  const char16_t* const end = at + text.size();
  for (;;) {
    unitscan::NarrowPlain<u'%', u'\t', u'\n', u'\r'>(at, end, out);
    if (at == end) return out;
    const char16_t unit = *at++;
    if (unit < 0x80) {
      *out++ = '%';
      *out++ = digits[unit >> 4];
      *out++ = digits[unit & 15u];
      continue;
    }
    char32_t cp = unit;
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      if (unit <= 0xDBFF && at < end && *at >= 0xDC00 && *at <= 0xDFFF)
        cp = 0x10000 + ((cp - 0xD800) << 10) + (*at++ - 0xDC00u);
      else
        cp = 0xFFFD;
    }
    out = platform::putUtf8(out, cp);
  }
}

// Appends the line of fields (joined by tabs, each escaped) in UTF-8 with
// its checksum, as the journal holds it. The first is written as it is.
void AddLine(std::string& text, std::u16string_view first,
             std::initializer_list<std::u16string_view> fields,
             const std::vector<std::u16string>* more = nullptr) {
  size_t units = first.size() + fields.size();
  for (const std::u16string_view field : fields) units += field.size();
  if (more)
    for (const std::u16string& field : *more) units += field.size() + 1;
  const size_t from = text.size();
  // Three bytes a unit at most, and the tab, checksum and line end.
  text.resize(from + 3 * units + 10);
  char* const start = text.data() + from;
  char* out = start;
  for (const char16_t unit : first) *out++ = static_cast<char>(unit);
  for (const std::u16string_view field : fields) {
    *out++ = '\t';
    out = PutField(out, field);
  }
  if (more)
    for (const std::u16string& field : *more) {
      *out++ = '\t';
      out = PutField(out, field);
    }
  uint32_t sum = Checksum(std::string_view(start, static_cast<size_t>(out - start)));
  *out++ = '\t';
  static const char digits[] = "0123456789abcdef";
  for (int i = 7; i >= 0; --i, sum >>= 4) out[i] = digits[sum & 15u];
  out += 8;
  *out++ = '\n';
  text.resize(static_cast<size_t>(out - text.data()));
}

std::optional<std::u16string> Unescape(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const std::u16string code = text.substr(i + 1, 2);
    if (code == u"25")
      out += u'%';
    else if (code == u"09")
      out += u'\t';
    else if (code == u"0A")
      out += u'\n';
    else if (code == u"0D")
      out += u'\r';
    else
      return std::nullopt;
    i += 2;
  }
  return out;
}

std::vector<std::u16string> Split(const std::u16string& text, char16_t separator) {
  std::vector<std::u16string> out;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(separator, from);
    out.push_back(text.substr(from, at == std::u16string::npos ? std::u16string::npos : at - from));
    if (at == std::u16string::npos) return out;
    from = at + 1;
  }
}

// A path as a person types it.
std::string Shown(const std::u16string& colon) {
  if (const std::optional<std::string> posix = platform::colonToPosix(colon)) return *posix;
  return platform::utf16ToUtf8Lossy(colon);
}

using logging::Log;

bool EndsWith(const std::string& text, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

int MakeFolders(const std::string& folder) {
  platform::IFileSystem& fs = platform::fileSystem();
  // Made by an earlier run, as a rule.
  const int first = fs.mkdir(folder, 0700);
  if (first == 0 || first == EEXIST) return 0;
  if (first != ENOENT) return first;
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const int error = fs.mkdir(folder.substr(0, at), 0700);
    if (error != 0 && error != EEXIST) return error;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Where entries may act
// ---------------------------------------------------------------------------

std::u16string WithoutFinalColon(std::u16string path) {
  if (!path.empty() && path.back() == u':') path.pop_back();
  return path;
}

bool IsVolumeRoot(const std::u16string& path) {
  return WithoutFinalColon(path).find(u':') == std::u16string::npos;
}

// Names match as the disk finds them: without regard to case.
bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  // As a rule they are written alike: a step is checked per file.
  if (std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0) return true;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x == y) continue;
    if (x < 0x80 && y < 0x80) {
      if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
      if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
      if (x != y) return false;
      continue;
    }
    return FromU16(std::u16string(a)).CompareNoCase(FromU16(std::u16string(b)).Get()) == 0;
  }
  return true;
}

// path lies below folder (not folder itself).
bool Below(std::u16string_view path, std::u16string_view folder) {
  if (!path.empty() && path.back() == u':') path.remove_suffix(1);
  return !folder.empty() && path.size() > folder.size() + 1 && path[folder.size()] == u':' &&
         SameName(path.substr(0, folder.size()), folder);
}

// The first link met on the way from folder (itself included) down to path
// below it or the folder itself (path itself only when withItem): its
// POSIX path, or what can't be looked at and why; empty when there is none. Each name is looked up
// as the disk finds it, below a folder known to be no link.
std::string LinkOnTheWay(const std::u16string& folder, const std::u16string& path, bool withItem) {
  const std::optional<std::string> top = platform::colonToPosix(folder);
  const std::optional<std::string> item = platform::colonToPosix(WithoutFinalColon(path));
  if (!top || !item) return "its path";
  const std::vector<std::string> above = platform::posixNames(*top);
  const std::vector<std::string> names = platform::posixNames(*item);
  platform::FSRef ref;
  std::string at = *top;
  size_t last = withItem ? names.size() : names.size() - 1;
  for (size_t i = above.size();; ++i) {
    const int32_t status = platform::resolvePath(at, ref);
    if (status == platform::fnfErr) return std::string();  // nothing further to go through
    if (status != platform::noErr) return at + " (it can't be looked at)";
    if (ref.kind == platform::ItemKind::kLink) return ref.path;
    if (i >= last) return std::string();
    at = platform::joinPath(ref.path, names[i]);
  }
}

// A count of folders: decimal digits only, within 64 bits.
bool ParseCount(const std::u16string& text, uint64_t& count, std::string& why) {
  count = 0;
  if (text.empty()) {
    why = "an empty count";
    return false;
  }
  for (const char16_t unit : text) {
    if (unit < u'0' || unit > u'9') {
      why = "a count that is not a number";
      return false;
    }
    const uint64_t digit = static_cast<uint64_t>(unit - u'0');
    if (count > (UINT64_MAX - digit) / 10) {
      why = "a count past 64 bits";
      return false;
    }
    count = count * 10 + digit;
  }
  return true;
}

// A folder's mode: octal digits only, at most 07777.
bool ParseMode(const std::u16string& text, unsigned& mode, std::string& why) {
  mode = 0;
  if (text.empty()) {
    why = "an empty mode";
    return false;
  }
  for (const char16_t unit : text) {
    if (unit < u'0' || unit > u'7') {
      why = "a mode that is not an octal number";
      return false;
    }
    mode = mode * 8 + static_cast<unsigned>(unit - u'0');
    if (mode > 07777u) {
      why = "a mode beyond 7777";
      return false;
    }
  }
  return true;
}

// A copy over an item keeps the old one aside under a name of the
// program's own until the new one is whole; a process that died in between
// left it there.
constexpr char kAsidePrefix[] = ".plexar-old-";
constexpr char kAsideSidecarPrefix[] = "._.plexar-old-";
// The probe of whether a folder can be written to.
constexpr char kProbePrefix[] = ".plexar-probe";
constexpr char kSavePart[] = ".plexar-";

void RemoveAsideItems(const std::u16string& folder) {
  const std::optional<std::string> posix = platform::colonToPosix(folder);
  if (!posix) return;
  std::vector<platform::RawDirEntry> entries;
  if (platform::fileSystem().listDirectory(*posix, entries) != 0) return;
  for (const platform::RawDirEntry& entry : entries) {
    if (entry.name.rfind(kAsideSidecarPrefix, 0) == 0) {
      (void)platform::fileSystem().unlink(*posix + "/" + entry.name);
      continue;
    }
    // ".<name>.plexar-<random>": a save in place cut off before its rename.
    const bool save = entry.name.size() > 1 && entry.name[0] == '.' &&
                      entry.name.find(kSavePart, 1) != std::string::npos;
    if (entry.name.rfind(kAsidePrefix, 0) != 0 && entry.name.rfind(kProbePrefix, 0) != 0 && !save)
      continue;
    const std::optional<std::u16string> name = platform::utf8ToUtf16(entry.name);
    if (name) (void)DiscardTree(WithColon(FromU16(folder)) + FromU16(*name));
  }
}

// One journal as read back.
struct Parsed {
  std::u16string operation;
  std::string pid;
  std::vector<int> order;  // step ids in the order they were first announced
  std::map<int, std::vector<std::u16string>> entries;
  std::set<int> undone;
  std::map<int, size_t> progress;       // actions of a step a recovery has done
  std::vector<std::u16string> folders;  // where the operation may change things
  bool committed = false;
  size_t end = 0;  // just after the last whole line
  int version = kVersion;
};

// Reads the whole file at fd; false with a reason when it is not a journal
// of ours read whole. A last line cut off in the middle was being written
// when the process ended: the step it announced never began.
bool Parse(int fd, Parsed& out, std::string& why) {
  platform::IFileSystem& fs = platform::fileSystem();
  std::string bytes;
  char buffer[65536];
  for (;;) {
    size_t got = 0;
    if (const int error = fs.read(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()), got);
        error != 0) {
      why = std::string("it cannot be read: ") + std::strerror(error);
      return false;
    }
    if (got == 0) break;
    bytes.append(buffer, got);
    if (bytes.size() > kMaxJournalBytes) {
      why = "it is too large to be a journal";
      return false;
    }
  }
  size_t from = 0;
  bool header = false;
  while (from < bytes.size()) {
    const size_t end = bytes.find('\n', from);
    if (end == std::string::npos) break;  // cut off: never acted on
    const std::string line = bytes.substr(from, end - from);
    from = end + 1;
    out.end = from;
    const size_t tab = line.rfind('\t');
    if (tab == std::string::npos || Hex(Checksum(line.substr(0, tab))) != line.substr(tab + 1)) {
      why = "a line of it is damaged";
      return false;
    }
    const std::optional<std::u16string> payload = platform::utf8ToUtf16(line.substr(0, tab));
    if (!payload) {
      why = "a line of it is damaged";
      return false;
    }
    std::vector<std::u16string> fields = Split(*payload, u'\t');
    for (std::u16string& field : fields) {
      std::optional<std::u16string> plain = Unescape(field);
      if (!plain) {
        why = "a line of it is damaged";
        return false;
      }
      field = std::move(*plain);
    }
    if (!header) {
      if (fields.size() >= 3 && fields[0] == kFirstHeader) {
        why =
            "it was written by an earlier version of this program, which did not record the "
            "folders its operation may change";
        return false;
      }
      if (fields.size() < 3 || (fields[0] != kHeader && fields[0] != kSecondHeader)) {
        why = "it is not a journal of this program";
        return false;
      }
      out.version = fields[0] == kHeader ? kVersion : 2;
      out.pid = platform::utf16ToUtf8Lossy(fields[1]);
      out.operation = fields[2];
      header = true;
      continue;
    }
    auto id = [&](int& value) {
      if (fields.size() < 2 || fields[1].empty() || fields[1].size() > 9) return false;
      value = 0;
      for (const char16_t unit : fields[1]) {
        if (unit < u'0' || unit > u'9') return false;
        value = value * 10 + (unit - u'0');
      }
      return true;
    };
    int step = 0;
    if (fields[0] == u"S" && id(step)) {
      if (out.entries.find(step) == out.entries.end()) out.order.push_back(step);
      out.entries[step].assign(fields.begin() + 2, fields.end());
    } else if (fields[0] == u"U" && id(step)) {
      out.undone.insert(step);
    } else if (fields[0] == u"A" && id(step) && fields.size() == 3 && !fields[2].empty() &&
               fields[2].size() <= 9 &&
               fields[2].find_first_not_of(u"0123456789") == std::u16string::npos) {
      size_t count = 0;
      for (const char16_t unit : fields[2]) count = count * 10 + static_cast<size_t>(unit - u'0');
      out.progress[step] = std::max(out.progress[step], count);
    } else if (fields[0] == u"C") {
      out.committed = true;
    } else if (fields[0] == u"O" && fields.size() == 2) {
      if (!platform::colonToPosix(fields[1]) || IsVolumeRoot(fields[1])) {
        why = "it names " + Shown(fields[1]) + " as a folder its operation may change, which " +
              (IsVolumeRoot(fields[1]) ? "is a volume root" : "is no path");
        return false;
      }
      out.folders.push_back(WithoutFinalColon(fields[1]));
    } else {
      why = "it holds a line this program does not know";
      return false;
    }
  }
  if (!header && !bytes.empty()) {
    why = "it has no header";
    return false;
  }
  return true;
}

// Walks the undo actions of one entry; the releases are collected. With
// run, the actions from the from-th on are done, and progressed(n) is told
// each time the first n are done (a later action may undo what an earlier
// one needs, so none is done twice). False when an action could not be
// done, with the item and its saved copy.
bool Undo(const std::vector<std::u16string>& fields, std::vector<CString>& releases,
          std::set<std::u16string>& folders, std::string& failure, bool run, size_t from = 0,
          const std::function<void(size_t)>& progressed = nullptr) {
  bool ok = true;
  auto fail = [&](const std::u16string& item, const std::u16string& saved) {
    ok = false;
    if (failure.empty()) {
      // A copy that is gone (deleted by hand, or lost with the temporary
      // root that a journal of the earlier form kept it in) is named as
      // missing: the person must not look for it there.
      failure = Shown(item) + " could not be put back";
      if (!saved.empty())
        failure += ItemExists(FromU16(saved))
                       ? " (its saved copy is kept at " + Shown(saved) + ")"
                       : " (its saved copy at " + Shown(saved) + " is missing)";
      if (const int error = platform::lastWriteError(); error != 0)
        failure += ": " + std::string(std::strerror(error));
    }
  };
  size_t action = 0;
  for (size_t i = 0; i < fields.size() && ok; ++action) {
    if (run && action > from && progressed) progressed(action);
    const bool due = run && action >= from;
    platform::clearLastWriteError();
    const std::u16string& kind = fields[i];
    const size_t left = fields.size() - i - 1;
    // Where the step worked, scratch items of a copy or a write probe may
    // have been left.
    auto touched = [&folders](const std::u16string& path) {
      folders.insert(ToU16(FolderOf(FromU16(path))));
    };
    if ((kind == u"F" || kind == u"D" || kind == u"Z") && left >= 1) touched(fields[i + 1]);
    if (kind == u"W" && left >= 1) folders.insert(ToU16(WithColon(FromU16(fields[i + 1]))));
    if (kind == u"M" && left >= 2) touched(fields[i + 2]);
    if ((kind == u"F" || kind == u"D") && left >= 2) {
      const CString item = FromU16(fields[i + 1]);
      const CString saved = FromU16(fields[i + 2]);
      i += 3;
      if (!due) continue;
      if (!ItemExists(saved)) {
        fail(fields[i - 2], fields[i - 1]);
        continue;
      }
      bool done;
      if (kind == u"F") {
        done = (KindOf(item) != Kind::kFolder || DiscardTree(item)) && RestoreFile(saved, item);
      } else {
        done = RestoreFolder(saved, FolderOf(item));
      }
      if (!done) fail(fields[i - 2], fields[i - 1]);
    } else if (kind == u"P" && left >= 2) {
      const CString item = FromU16(fields[i + 1]);
      const CString saved = FromU16(fields[i + 2]);
      i += 3;
      if (!due) continue;
      // A rename leaves the file under exactly one of the two names.
      bool done;
      if (!ItemExists(saved))
        done = ItemExists(item);
      else
        done = (!ItemExists(item) && CZorbOS::MoveFileInVolume(saved, item)) ||
               ((KindOf(item) != Kind::kFolder || DiscardTree(item)) && RestoreFile(saved, item));
      if (!done) fail(fields[i - 2], fields[i - 1]);
    } else if (kind == u"Z" && left >= 1) {
      const CString item = FromU16(fields[i + 1]);
      i += 2;
      if (due && !DiscardTree(item)) fail(fields[i - 1], u"");
    } else if (kind == u"E" && left >= 1) {
      uint64_t count = 0;
      std::string why;
      if (!ParseCount(fields[i + 1], count, why) || count > left - 1) {
        failure = "an entry of the journal is damaged";
        return false;
      }
      std::vector<CString> created;
      for (size_t k = 0; k < count; ++k) {
        created.push_back(FromU16(fields[i + 2 + k]));
        touched(fields[i + 2 + k]);
      }
      i += 2 + count;
      if (due) RemoveCreatedFolders(created);
    } else if (kind == u"M" && left >= 2) {
      unsigned mode = 0;
      std::string why;
      if (!ParseMode(fields[i + 1], mode, why)) {
        failure = "an entry of the journal is damaged";
        return false;
      }
      const CString folder = FromU16(fields[i + 2]);
      i += 3;
      if (!due) continue;
      // Made by a recovery cut off before the mode was set: the mode still is.
      PermissionInfo made;
      if ((KindOf(folder) != Kind::kFolder && !CZorbOS::CreateDirectory(folder, true)) ||
          !CZorbOS::GetPermissionsImpl(folder, &made)) {
        fail(fields[i - 1], u"");
        continue;
      }
      made.mode = static_cast<uint16_t>(mode);
      if (!CZorbOS::SetPermissionsImpl(folder, &made)) fail(fields[i - 1], u"");
    } else if (kind == u"R" && left >= 1) {
      releases.push_back(FromU16(fields[i + 1]));
      i += 2;
    } else if (kind == u"W" && left >= 1) {
      i += 2;
    } else {
      failure = "an entry of the journal is damaged";
      return false;
    }
  }
  return ok;
}

// Whether the journal at path is of an earlier form, whose saved copies
// lie in the temporary root; one that can't be read may be.
bool FormerForm(const std::string& path) {
  platform::IFileSystem& fs = platform::fileSystem();
  int fd = -1;
  if (fs.open(path, O_RDONLY | O_NOFOLLOW, 0, fd) != 0) return true;
  char head[64] = {};
  size_t got = 0;
  const int error = fs.read(fd, head, sizeof head, 0, got);
  platform::closeQuietly(fs, fd);
  const std::string header = platform::utf16ToUtf8Lossy(kHeader) + "\t";
  return error != 0 || std::string_view(head, got).substr(0, header.size()) != header;
}

// Removes the folders of saved copies beside no journal: their operation
// ended (its journal goes first), or its process died making them.
void RemoveEndedSavedFolders(const std::string& folder) {
  std::vector<platform::RawDirEntry> entries;
  if (platform::fileSystem().listDirectory(folder, entries) != 0) return;
  for (const platform::RawDirEntry& entry : entries) {
    const std::string path = folder + "/" + entry.name;
    struct stat st {};
    if (entry.name.find('.') != std::string::npos || ::lstat(path.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode))
      continue;
    // Looked for after the listing: a journal is made before its folder.
    if (::lstat((path + kSuffix).c_str(), &st) == 0 ||
        ::lstat((path + kPartialSuffix).c_str(), &st) == 0)
      continue;
    RemoveCopiesTree(path);
  }
}

// The first action from the from-th on that needs a saved copy which is
// not there, as a person reads it; empty when every copy needed is there.
// A file moved aside is there under one of its two names.
std::string MissingCopy(const std::vector<std::u16string>& fields, size_t from) {
  size_t action = 0;
  for (size_t i = 0; i < fields.size(); ++action) {
    const std::u16string& kind = fields[i];
    const size_t left = fields.size() - i - 1;
    size_t size = 1;  // the fields after the kind
    if ((kind == u"F" || kind == u"D" || kind == u"P" || kind == u"M") && left >= 2) {
      size = 2;
    } else if (kind == u"E" && left >= 1) {
      uint64_t count = 0;
      std::string why;
      if (!ParseCount(fields[i + 1], count, why) || count > left - 1) return {};
      size = 1 + static_cast<size_t>(count);
    }
    if (action >= from && (kind == u"F" || kind == u"D" || kind == u"P") && size == 2) {
      const std::u16string& item = fields[i + 1];
      const std::u16string& saved = fields[i + 2];
      if (!ItemExists(FromU16(saved)) && (kind != u"P" || !ItemExists(FromU16(item))))
        return Shown(item) + " (its saved copy at " + Shown(saved) + " is missing)";
    }
    i += 1 + size;
  }
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------
// Entries
// ---------------------------------------------------------------------------

// Each text is made once, in place: a step is recorded per file.
void CZorbOperationJournal::Entry::Add(const char16_t* kind, const CString& item) {
  // Room at once for the usual entry (an action and its paths, then one
  // more), not a vector grown field by field.
  if (m_fields.capacity() == 0) m_fields.reserve(kUsualFields);
  m_fields.emplace_back(kind);
  m_fields.emplace_back(U16View(item));
}

void CZorbOperationJournal::Entry::Add(const char16_t* kind, const CString& item,
                                       const CString& other) {
  Add(kind, item);
  m_fields.emplace_back(U16View(other));
}

CZorbOperationJournal::Entry& CZorbOperationJournal::Entry::RestoreFile(const CString& item,
                                                                        const CString& backup) {
  Add(u"F", item, backup);
  return *this;
}

CZorbOperationJournal::Entry& CZorbOperationJournal::Entry::PutBack(const CString& item,
                                                                    const CString& backup) {
  Add(u"P", item, backup);
  return *this;
}

CZorbOperationJournal::Entry& CZorbOperationJournal::Entry::RestoreFolder(const CString& item,
                                                                          const CString& backup) {
  Add(u"D", item, backup);
  return *this;
}

CZorbOperationJournal::Entry& CZorbOperationJournal::Entry::Discard(const CString& item) {
  Add(u"Z", item);
  return *this;
}

CZorbOperationJournal::Entry& CZorbOperationJournal::Entry::RemoveFolders(
    const std::vector<CString>& folders) {
  if (folders.empty()) return *this;
  const std::string count = std::to_string(folders.size());
  m_fields.push_back(u"E");
  m_fields.emplace_back(count.begin(), count.end());
  for (const CString& folder : folders) m_fields.emplace_back(U16View(folder));
  return *this;
}

CZorbOperationJournal::Entry& CZorbOperationJournal::Entry::MakeFolder(const CString& folder,
                                                                       unsigned mode) {
  char octal[16];
  std::snprintf(octal, sizeof octal, "%o", mode & 07777u);
  const std::string text(octal);
  m_fields.push_back(u"M");
  m_fields.emplace_back(text.begin(), text.end());
  m_fields.emplace_back(U16View(folder));
  return *this;
}

CZorbOperationJournal::Entry& CZorbOperationJournal::Entry::Release(const CString& saved) {
  if (saved.GetLength() > 0) Add(u"R", saved);
  return *this;
}

CZorbOperationJournal::Entry& CZorbOperationJournal::Entry::SavesIn(const CString& folder) {
  if (folder.GetLength() > 0) Add(u"W", folder);
  return *this;
}

// ---------------------------------------------------------------------------
// Where an entry may act
// ---------------------------------------------------------------------------

std::string CZorbOperationJournal::Refusal(const std::vector<std::u16string>& fields,
                                           const Bounds& bounds) {
  // An item changed: below a folder of the operation, reached without a
  // link (through the outermost folder, so that as much of the way as
  // possible is looked at).
  // A folder whose leftovers go (W) may also be one of those folders.
  auto item = [&bounds](const std::u16string& path, bool withItem,
                        bool orFolder = false) -> std::string {
    if (!platform::colonToPosix(path)) return "names " + Shown(path) + ", which is no path";
    if (IsVolumeRoot(path)) return "names the volume root " + Shown(path);
    const std::u16string* outermost = nullptr;
    for (const std::u16string& folder : bounds.folders)
      if (Below(path, folder) && (outermost == nullptr || folder.size() < outermost->size()))
        outermost = &folder;
    const std::u16string itself = WithoutFinalColon(path);
    if (outermost == nullptr && orFolder)
      for (const std::u16string& folder : bounds.folders)
        if (SameName(itself, folder)) outermost = &itself;
    if (outermost == nullptr)
      return "names " + Shown(path) + ", which lies outside the folders its operation may change";
    if (const std::string link = LinkOnTheWay(*outermost, path, withItem); !link.empty())
      return "reaches " + Shown(path) + " through the link " + link;
    return std::string();
  };
  // A saved copy or a release: in the operation's own folder of saved
  // copies (for a journal of the earlier form, the work folder of the
  // process that wrote it), which nobody else can know or write to.
  const std::string place =
      bounds.besideJournal ? "the folder of its saved copies" : "the work folder of its process";
  auto saved = [&bounds, &place](const std::u16string& path, bool withItem,
                                 const char* role) -> std::string {
    if (!platform::colonToPosix(path)) return "names " + Shown(path) + ", which is no path";
    if (IsVolumeRoot(path)) return "names the volume root " + Shown(path);
    if (!Below(path, bounds.workFolder))
      return std::string(role) + " " + Shown(path) + ", which lies outside " +
             (bounds.workFolder.empty() ? place : Shown(bounds.workFolder) + ", " + place);
    if (const std::string link = LinkOnTheWay(bounds.workFolder, path, withItem); !link.empty())
      return "reaches " + Shown(path) + " through the link " + link;
    return std::string();
  };
  for (size_t i = 0; i < fields.size();) {
    const std::u16string& kind = fields[i];
    const size_t left = fields.size() - i - 1;
    // The action as a person reads it.
    auto action = [&](size_t count) {
      std::string text = "(" + platform::utf16ToUtf8Lossy(kind);
      for (size_t k = 1; k <= count && i + k < fields.size(); ++k)
        text += " " + ((kind == u"E" || kind == u"M") && k == 1
                           ? platform::utf16ToUtf8Lossy(fields[i + k])
                           : Shown(fields[i + k]));
      return text + ")";
    };
    std::string why;
    size_t size = 0;
    if (kind == u"F" || kind == u"P" || kind == u"D") {
      size = 2;
      if (left < size) return action(left) + " is cut short";
      why = item(fields[i + 1], true);
      if (why.empty()) {
        const std::u16string& copy = fields[i + 2];
        // A file may also come back from a backup the operation made
        // beside it, in a folder of its own.
        const bool besideIt =
            kind == u"F" && !Below(copy, bounds.workFolder) && item(copy, true).empty();
        if (!besideIt) why = saved(copy, true, "takes its saved copy from");
      }
    } else if (kind == u"Z" || kind == u"W") {
      size = 1;
      if (left < size) return action(left) + " is cut short";
      why = kind == u"W" ? item(fields[i + 1], true, true) : item(fields[i + 1], false);
    } else if (kind == u"R") {
      size = 1;
      if (left < size) return action(left) + " is cut short";
      why = saved(fields[i + 1], false, "drops");
    } else if (kind == u"E") {
      if (left < 1) return action(left) + " is cut short";
      uint64_t count = 0;
      if (!ParseCount(fields[i + 1], count, why)) return action(1) + " has " + why;
      if (count > left - 1) return action(1) + " names fewer folders than its count";
      size = 1 + static_cast<size_t>(count);
      for (size_t k = 0; k < count && why.empty(); ++k) why = item(fields[i + 2 + k], false);
    } else if (kind == u"M") {
      size = 2;
      if (left < size) return action(left) + " is cut short";
      unsigned mode = 0;
      if (!ParseMode(fields[i + 1], mode, why)) return action(2) + " has " + why;
      why = item(fields[i + 2], true);
    } else {
      return action(left) + " is no action this program knows";
    }
    if (!why.empty()) return action(size) + " " + why;
    i += 1 + size;
  }
  return std::string();
}

// ---------------------------------------------------------------------------
// The running operation's journal
// ---------------------------------------------------------------------------

CZorbOperationJournal::CZorbOperationJournal(const std::u16string& operation)
    : m_operation(operation) {}

CZorbOperationJournal::~CZorbOperationJournal() {
  if (t_current == this) t_current = nullptr;
  if (m_fd >= 0) platform::closeQuietly(platform::fileSystem(), m_fd);
}

std::u16string CZorbOperationJournal::Label(const char16_t* what, const CString& item) {
  std::u16string label(what);
  const std::optional<std::string> posix = platform::colonToPosix(ToU16(item));
  const std::optional<std::u16string> shown = posix ? platform::utf8ToUtf16(*posix) : std::nullopt;
  label += u" ";
  label += shown ? *shown : ToU16(item);
  return label;
}

CZorbOperationJournal* CZorbOperationJournal::Current() {
  return t_current;
}

void CZorbOperationJournal::SetCurrent(CZorbOperationJournal* journal) {
  t_current = journal;
}

bool CZorbOperationJournal::Note(const void* step, const Entry& entry) {
  return t_current == nullptr || t_current->Record(step, entry);
}

void CZorbOperationJournal::SetEnabled(bool enabled) {
  g_enabled = enabled;
}

bool CZorbOperationJournal::Enabled() {
  return g_enabled;
}

std::string CZorbOperationJournal::Folder() {
  return platform::PlatformConfig::current().userAppDataFolder() + suite::kProgramDataPosix +
         "/Journal";
}

bool CZorbOperationJournal::Open() {
  platform::IFileSystem& fs = platform::fileSystem();
  const std::string folder = Folder();
  int error = MakeFolders(folder);
  if (error != 0) {
    Log(Logger::kError, "The journal folder " + folder + " cannot be made: " + std::strerror(error),
        __LINE__);
    Fail(error);
    return false;
  }
  // A name nobody can have taken: the process's and random digits.
  uint8_t random[4] = {};
  (void)platform::randomBytes(random, sizeof random);
  std::string name = platform::TemporaryRoot::processName();
  if (name.empty()) name = std::to_string(platform::currentProcessId());
  name += "-";
  for (const uint8_t byte : random) name += Hex(byte).substr(6);
  // Saved copies and releases lie in the folder of that name beside the
  // journal, which a recovery finds from the journal's name.
  m_savedPosix = folder + "/" + name;
  m_savedColon.Empty();
  m_savedMade = false;
  m_unflushed.clear();
  m_bounds.workFolder.clear();
  if (const std::optional<std::u16string> colon = platform::posixToColon(m_savedPosix))
    m_bounds.workFolder = WithoutFinalColon(*colon);
  m_bounds.besideJournal = true;
  if (m_folderSource)
    for (const CString& place : m_folderSource()) MayChangeBelow(place);
  const std::string partial = folder + "/" + name + kPartialSuffix;
  int fd = -1;
  error = fs.open(partial, O_RDWR | O_CREAT | O_EXCL, 0600, fd);
  if (error != 0) {
    Log(Logger::kError, "The journal " + partial + " cannot be made: " + std::strerror(error),
        __LINE__);
    Fail(error);
    return false;
  }
  // Held until the operation ends: a recovery at another start leaves it.
  error = platform::tryLockFile(fd);
  m_fd = fd;
  m_path = partial;
  m_offset = 0;
  const std::string pid = std::to_string(platform::currentProcessId());
  // The folders known at the start follow the header.
  std::string text;
  AddLine(text, kHeader, {std::u16string(pid.begin(), pid.end()), m_operation});
  AddUnwrittenFolders(text);
  if (error != 0 || !Write(text) || Sync() != 0) {
    platform::closeQuietly(fs, m_fd);
    m_fd = -1;
    (void)fs.unlink(partial);
    Log(Logger::kError, "The journal " + partial + " cannot be written", __LINE__);
    Fail(error != 0 ? error : EIO);
    return false;
  }
  const std::string final = folder + "/" + name + kSuffix;
  error = fs.rename(partial, final, true);
  if (error != 0) {
    platform::closeQuietly(fs, m_fd);
    m_fd = -1;
    (void)fs.unlink(partial);
    Log(Logger::kError, "The journal " + final + " cannot be made: " + std::strerror(error),
        __LINE__);
    Fail(error);
    return false;
  }
  m_path = final;
  m_foldersWritten = m_bounds.folders.size();
  // The new name lasts too.
  int folderFd = -1;
  if (fs.open(folder, O_RDONLY | O_DIRECTORY, 0, folderFd) == 0) {
    if (const int synced = fs.fsync(folderFd); synced != 0)
      Log(Logger::kError,
          "The journal folder " + folder + " cannot be flushed: " + std::strerror(synced),
          __LINE__);
    platform::closeQuietly(fs, folderFd);
  }
  // Saves that make a change durable flush the journal first.
  platform::setBeforeDurableSave(&SyncCurrent);
  return true;
}

void CZorbOperationJournal::Fail(int error) {
  m_failed = true;
  if (m_failedError == 0) m_failedError = error;
}

CString CZorbOperationJournal::TakeFailureMessage() {
  if (!m_failed || m_failureTold) return CString();
  m_failureTold = true;
  if (m_refusal.GetLength() > 0) return m_refusal;
  CString format, text;
  const std::optional<std::u16string> folder = platform::utf8ToUtf16(Folder());
  const std::string reason = std::strerror(m_failedError != 0 ? m_failedError : EIO);
  if (format.LoadString(msg::kJournalNotWritten) && folder)
    text.Format(platform::RuntimeFormat(format.Get()), CString(folder->c_str()), FromUtf8(reason));
  return text;
}

bool CZorbOperationJournal::Append(std::u16string_view kind,
                                   std::initializer_list<std::u16string_view> fields) {
  std::string text;
  AddLine(text, kind, fields);
  return Write(text);
}

bool CZorbOperationJournal::Write(const std::string& text) {
  platform::IFileSystem& fs = platform::fileSystem();
  // One write of whole lines: once it returns, they outlive the process
  // however it ends.
  if (const int error =
          platform::writeAll(fs, m_fd, text.data(), text.size(), static_cast<off_t>(m_offset));
      error != 0) {
    Fail(error);
    return false;
  }
  m_offset += static_cast<long long>(text.size());
  return true;
}

void CZorbOperationJournal::AddUnwrittenFolders(std::string& text) const {
  for (size_t n = m_foldersWritten; n < m_bounds.folders.size(); ++n)
    AddLine(text, u"O", {m_bounds.folders[n]});
}

int CZorbOperationJournal::Sync() {
  if (m_fd < 0 || m_synced == m_offset) return 0;
  if (m_failed) return EIO;
  // The copies an undo takes its bytes from reach the disk before the
  // lines that name them: a line without its copy would restore nothing.
  if (m_savedMade) {
    std::vector<std::string> pending;
    pending.swap(m_unflushed);
    // Last, the folder: the names moved or copied into it.
    pending.push_back(m_savedPosix);
    for (const std::string& saved : pending)
      if (const int error = FlushSaved(saved, &saved != &pending.back()); error != 0) {
        Fail(error);
        Log(Logger::kError,
            "The saved copy " + saved + " cannot be flushed: " + std::strerror(error), __LINE__);
        return error;
      }
  }
  if (const int error = platform::fileSystem().datasync(m_fd); error != 0) {
    Fail(error);
    Log(Logger::kError, "The journal " + m_path + " cannot be flushed: " + std::strerror(error),
        __LINE__);
    return error;
  }
  m_synced = m_offset;
  return 0;
}

void CZorbOperationJournal::SetFolderSource(std::function<std::vector<CString>()> source) {
  m_folderSource = std::move(source);
}

void CZorbOperationJournal::MayChangeBelow(const CString& folder) {
  const std::u16string place = WithoutFinalColon(ToU16(folder));
  if (place.empty() || IsVolumeRoot(place) || !platform::colonToPosix(place)) return;
  for (const std::u16string& known : m_bounds.folders)
    if (SameName(known, place)) return;
  // Written with the next entry, before it.
  m_bounds.folders.push_back(place);
}

void CZorbOperationJournal::NoteFolder(const CString& folder) {
  if (t_current != nullptr && Enabled()) t_current->MayChangeBelow(folder);
}

bool CZorbOperationJournal::Within(const std::u16string& path) const {
  for (const std::u16string& folder : m_bounds.folders)
    if (Below(path, folder)) return true;
  return false;
}

bool CZorbOperationJournal::Cover(const Entry& entry) {
  const std::vector<std::u16string>& fields = entry.fields();
  bool ok = true;
  auto refuse = [&ok](const std::u16string& path, const char* why) {
    Log(Logger::kError, "A step's undo can't be recorded: " + Shown(path) + " " + why, __LINE__);
    ok = false;
  };
  // An item of a folder the operation did not name makes that folder one
  // of its own.
  auto item = [&](const std::u16string& path) {
    if (!ok || Within(path)) return;
    const std::u16string folder = WithoutFinalColon(ToU16(FolderOf(FromU16(path))));
    if (IsVolumeRoot(path) || folder.empty() || IsVolumeRoot(folder)) {
      refuse(path, "lies in no folder below a volume root");
      return;
    }
    MayChangeBelow(FromU16(folder));
  };
  auto saved = [&](const std::u16string& path) {
    if (ok && !Below(path, m_bounds.workFolder))
      refuse(path, "lies outside the process's work folder");
  };
  // A folder whose leftovers go after a crash becomes one of the
  // operation's folders itself.
  auto folder = [&](const std::u16string& path) {
    if (!ok || Within(path)) return;
    if (IsVolumeRoot(path)) {
      refuse(path, "is a volume root");
      return;
    }
    MayChangeBelow(FromU16(path));
  };
  for (size_t i = 0; ok && i < fields.size();) {
    const std::u16string& kind = fields[i];
    const size_t left = fields.size() - i - 1;
    if ((kind == u"F" || kind == u"P" || kind == u"D") && left >= 2) {
      item(fields[i + 1]);
      // A backup beside the file is an item of the operation too.
      if (kind == u"F" && !Below(fields[i + 2], m_bounds.workFolder))
        item(fields[i + 2]);
      else
        saved(fields[i + 2]);
      i += 3;
    } else if (kind == u"Z" && left >= 1) {
      item(fields[i + 1]);
      i += 2;
    } else if (kind == u"W" && left >= 1) {
      folder(fields[i + 1]);
      i += 2;
    } else if (kind == u"R" && left >= 1) {
      saved(fields[i + 1]);
      i += 2;
    } else if (kind == u"E" && left >= 1) {
      uint64_t count = 0;
      std::string why;
      if (!ParseCount(fields[i + 1], count, why) || count > left - 1) {
        refuse(fields[i + 1], "is no count of folders");
        break;
      }
      for (size_t k = 0; k < count; ++k) item(fields[i + 2 + k]);
      i += 2 + static_cast<size_t>(count);
    } else if (kind == u"M" && left >= 2) {
      item(fields[i + 2]);
      i += 3;
    } else {
      refuse(kind, "is no undo action");
      break;
    }
  }
  return ok && !m_failed;
}

bool CZorbOperationJournal::Record(const void* step, const Entry& entry) {
  // Checked whether journals are kept or not: nothing of a step is changed
  // where another user could have a say.
  if (m_refusal.GetLength() > 0 || !SafeFolders(entry)) return false;
  if (!Enabled() || entry.empty()) return true;
  // A journal that missed a line no longer tells the whole story.
  if (m_failed) return false;
  if (m_fd < 0 && !Open()) {
    m_failed = true;
    return false;
  }
  // A recovery acts only where the journal says the operation may.
  if (!Cover(entry)) return false;
  // One buffer for every step's line: a step is recorded per file.
  std::string& text = m_text;
  text.clear();
  AddUnwrittenFolders(text);
  auto [it, added] = m_ids.emplace(step, static_cast<int>(m_ids.size()) + 1);
  (void)added;
  char16_t id[16];
  AddLine(text, u"S", {Digits(it->second, id)}, &entry.fields());
  if (!Write(text)) return false;
  m_foldersWritten = m_bounds.folders.size();
  return true;
}

bool CZorbOperationJournal::SafeFolders(const Entry& entry) {
  const std::vector<std::u16string>& fields = entry.fields();
  // The folder an item lies in.
  auto above = [this](std::u16string_view item) {
    if (!item.empty() && item.back() == u':') item.remove_suffix(1);
    const size_t colon = item.rfind(u':');
    return colon == std::u16string_view::npos || SafeFolder(item.substr(0, colon));
  };
  for (size_t i = 0; i < fields.size();) {
    const std::u16string& kind = fields[i];
    const size_t left = fields.size() - i - 1;
    // Saved copies lie in the work folder, checked at the start; a backup
    // beside its file lies in the file's folder.
    if ((kind == u"F" || kind == u"P" || kind == u"D") && left >= 2) {
      // A folder that goes with its contents is itself no link nor
      // another user's.
      if (!above(fields[i + 1]) || (kind == u"D" && !SafeFolder(fields[i + 1]))) return false;
      i += 3;
    } else if (kind == u"Z" && left >= 1) {
      if (!above(fields[i + 1])) return false;
      i += 2;
    } else if (kind == u"W" && left >= 1) {
      if (!SafeFolder(fields[i + 1])) return false;
      i += 2;
    } else if (kind == u"E" && left >= 1) {
      uint64_t count = 0;
      std::string why;
      if (!ParseCount(fields[i + 1], count, why) || count > left - 1) break;
      for (size_t k = 0; k < count; ++k)
        if (!above(fields[i + 2 + k])) return false;
      i += 2 + static_cast<size_t>(count);
    } else if (kind == u"M" && left >= 2) {
      if (!above(fields[i + 2])) return false;
      i += 3;
    } else {
      // A release, or what Cover refuses.
      i += kind == u"R" ? 2 : fields.size();
    }
  }
  return true;
}

bool CZorbOperationJournal::SafeFolder(std::u16string_view folder) {
  if (!folder.empty() && folder.back() == u':') folder.remove_suffix(1);
  // Installs write thousands of files into a few hundred folders: a folder
  // costs one walk per operation, a file one look-up.
  if (m_safeFolders.find(folder) != m_safeFolders.end()) return true;
  std::u16string key(folder);
  const std::optional<std::string> posix = platform::colonToPosix(key);
  std::string why;
  // Outside the home today's rules stand (another user's home is worked
  // on through held folders).
  if (!posix || platform::homeFolderTrouble(*posix, &why) == platform::FolderTrouble::kNone) {
    m_safeFolders.insert(std::move(key));
    return true;
  }
  Log(Logger::kError, "A step is refused: the folder " + *posix + " " + why, __LINE__);
  CString format;
  if (format.LoadString(msg::kUnsafeFolder))
    m_refusal.Format(platform::RuntimeFormat(format.Get()), FromUtf8(*posix), FromUtf8(why));
  if (m_refusal.GetLength() == 0) m_refusal = FromUtf8("The folder " + *posix + " " + why);
  m_failed = true;
  return false;
}

void CZorbOperationJournal::MarkUndone(const void* step) {
  if (m_fd < 0 || m_failed) return;
  const auto it = m_ids.find(step);
  if (it == m_ids.end()) return;
  char16_t id[16];
  (void)Append(u"U", {Digits(it->second, id)});
}

bool CZorbOperationJournal::MarkCommitted() {
  if (m_fd < 0) return true;
  // Every step's line is on disk before the mark, and the mark before the
  // releases drop the saved copies.
  return !m_failed && Sync() == 0 && Append(u"C", {}) && Sync() == 0;
}

void CZorbOperationJournal::Remove() {
  if (m_fd < 0) return;
  // The folder of saved copies goes after the journal: a folder without
  // its journal is an operation's that ended, which a start removes.
  platform::IFileSystem& fs = platform::fileSystem();
  if (const int error = fs.unlink(m_path); error != 0 && error != ENOENT) {
    // An empty journal tells a later start that nothing is to be undone.
    const int emptied = fs.truncate(m_fd, 0);
    Log(Logger::kError,
        "The journal " + m_path + " cannot be removed: " + std::strerror(error) +
            (emptied == 0 ? "; it was emptied" : "; nor emptied"),
        __LINE__);
  }
  RemoveSavedFolder();
  platform::closeQuietly(fs, m_fd);
  m_fd = -1;
  m_ids.clear();
}

void CZorbOperationJournal::RemoveSavedFolder() {
  if (!m_savedMade) return;
  RemoveCopiesTree(m_savedPosix);
  m_savedMade = false;
  m_unflushed.clear();
}

CString CZorbOperationJournal::SavedFolder() {
  if (!Enabled() || m_failed) return CString();
  if (m_fd < 0 && !Open()) {
    m_failed = true;
    return CString();
  }
  if (m_bounds.workFolder.empty()) return CString();
  if (!m_savedMade) {
    platform::IFileSystem& fs = platform::fileSystem();
    // The name is the journal's own: a folder already there is not ours.
    if (const int error = fs.mkdir(m_savedPosix, 0700); error != 0) {
      Log(Logger::kError,
          "The folder of saved copies " + m_savedPosix + " cannot be made: " + std::strerror(error),
          __LINE__);
      Fail(error);
      return CString();
    }
    m_savedMade = true;
    // What other users could read or change holds no copy of the user's.
    if (std::string why;
        platform::folderTrouble(m_savedPosix, &why) != platform::FolderTrouble::kNone) {
      Log(Logger::kError, "The folder of saved copies " + m_savedPosix + " " + why, __LINE__);
      Fail(EACCES);
      return CString();
    }
    // Its name lasts as the journal's does.
    int folderFd = -1;
    if (fs.open(Folder(), O_RDONLY | O_DIRECTORY, 0, folderFd) == 0) {
      if (const int synced = fs.fsync(folderFd); synced != 0)
        Log(Logger::kError,
            "The journal folder " + Folder() + " cannot be flushed: " + std::strerror(synced),
            __LINE__);
      platform::closeQuietly(fs, folderFd);
    }
  }
  // Asked per file saved: the text is made once.
  if (m_savedColon.GetLength() == 0) m_savedColon = FromU16(m_bounds.workFolder);
  return m_savedColon;
}

void CZorbOperationJournal::NoteSaved(const CString& path) {
  if (!m_savedMade || !Below(U16View(path), m_bounds.workFolder)) return;
  if (const std::optional<std::string> posix = platform::colonToPosix(ToU16(WithoutColon(path))))
    m_unflushed.push_back(*posix);
}

CString CZorbOperationJournal::CurrentSavedFolder() {
  return t_current != nullptr ? t_current->SavedFolder() : CString();
}

void CZorbOperationJournal::NoteSavedCopy(const CString& path) {
  if (t_current != nullptr) t_current->NoteSaved(path);
}

// ---------------------------------------------------------------------------
// Recovery at start
// ---------------------------------------------------------------------------

// One journal found at start, taken through the recovery's steps in turn.
// Each step either hands on to the next or ends the journal's turn, having
// told the person and counted it; the journal's file is closed when the
// turn ends.
class CZorbOperationJournal::Recovering {
 public:
  using Say = std::function<void(const std::string&)>;

  Recovering(const std::string& folder, const std::string& name, const std::u16string& works,
             const Say& say, Recovery& recovery)
      : m_name(name),
        m_path(folder + "/" + name),
        m_savedFolder(SavedFolderOf(m_path)),
        m_works(works),
        m_say(say),
        m_recovery(recovery) {}
  ~Recovering() { CloseJournal(); }
  Recovering(const Recovering&) = delete;
  Recovering& operator=(const Recovering&) = delete;

  void Run() {
    const bool partial = EndsWith(m_name, kPartialSuffix);
    if (!partial && !EndsWith(m_name, kSuffix)) return;
    if (!OpenOwnUnheld()) return;
    // Made but never used: no step was announced in it.
    if (partial) return DropUnused(true);
    Parsed parsed;
    if (!Read(parsed)) return;
    // No step began, or its process emptied it when its removal failed:
    // nothing to undo.
    if (parsed.order.empty()) return DropUnused(parsed.version == kVersion);
    m_operation = platform::utf16ToUtf8Lossy(parsed.operation);
    if (!KeepsWithinBounds(parsed) || !HasEveryCopy(parsed) || !UndoSteps(parsed)) return;
    Finish(parsed);
  }

 private:
  // Opens the journal, a plain file of the user's own that no running
  // process holds; false when it is to be left alone (counted and said
  // where it is not the user's).
  bool OpenOwnUnheld() {
    platform::IFileSystem& fs = platform::fileSystem();
    if (const int error = fs.open(m_path, O_RDWR | O_NOFOLLOW, 0, m_fd); error != 0) {
      m_fd = -1;
      if (error == ELOOP) Keep("Plexar: the journal " + m_path + " is not read: it is a link.");
      return false;
    }
    if (std::string why; !platform::isOwnPlainFile(m_fd, &why)) {
      // Planted, perhaps, by someone who could write here once: not read,
      // not removed.
      Keep("Plexar: the journal " + m_path + " is not read: it " + why + ".",
           "Journal " + m_path + " not read: " + why);
      return false;
    }
    const int locked = platform::tryLockFile(m_fd);
    // Held by a running process, or gone and perhaps made anew meanwhile.
    if (locked != 0 || !platform::isSameFile(m_fd, m_path)) {
      if (locked == EWOULDBLOCK) ++m_recovery.live;
      CloseJournal();
      return false;
    }
    return true;
  }

  // A journal with nothing to undo goes, with its saved copies when they
  // lie beside it.
  void DropUnused(bool withCopies) {
    (void)platform::fileSystem().unlink(m_path);
    CloseJournal();
    if (withCopies) RemoveCopiesTree(m_savedFolder);
  }

  bool Read(Parsed& parsed) {
    if (std::string why; !Parse(m_fd, parsed, why)) {
      Keep("Plexar: the journal " + m_path +
               " of an interrupted operation is kept and nothing of it was undone: " + why + ".",
           "Journal " + m_path + " kept: " + why);
      return false;
    }
    return true;
  }

  // Every entry keeps within its operation's bounds, or nothing of the
  // journal is done.
  bool KeepsWithinBounds(Parsed& parsed) {
    Bounds bounds;
    bounds.folders = parsed.folders;
    std::string refused;
    if (parsed.version == kVersion) {
      bounds.besideJournal = true;
      if (const std::optional<std::u16string> colon = platform::posixToColon(m_savedFolder))
        bounds.workFolder = WithoutFinalColon(*colon);
      // Its copies are the user's alone: a folder of them that is a link,
      // another user's or open to others is not taken from.
      struct stat st {};
      if (std::string trouble;
          ::lstat(m_savedFolder.c_str(), &st) == 0 &&
          platform::folderTrouble(m_savedFolder, &trouble) != platform::FolderTrouble::kNone)
        refused = "its folder of saved copies " + m_savedFolder + " " + trouble;
    } else if (!m_works.empty()) {
      // A journal of the earlier form keeps its saved copies in the work
      // folder of the process that wrote it, named after it.
      const std::string base = m_name.substr(0, m_name.size() - std::strlen(kSuffix));
      if (const std::optional<std::u16string> name = platform::utf8ToUtf16(WorkFolderOf(base)))
        bounds.workFolder = m_works + u":" + *name;
    }
    for (const int step : parsed.order) {
      if (!refused.empty()) break;
      refused = Refusal(parsed.entries[step], bounds);
      if (!refused.empty()) refused = "its entry for step " + std::to_string(step) + " " + refused;
    }
    if (refused.empty()) return true;
    Keep("Plexar: the journal " + m_path + " of the interrupted " + m_operation +
             " is kept and nothing of it was undone: " + refused + ".",
         "Journal " + m_path + " kept: " + refused);
    return false;
  }

  // A step whose saved copy is gone could not be undone: nothing of the
  // operation is, so that no earlier step is undone while it stands.
  bool HasEveryCopy(Parsed& parsed) {
    if (parsed.committed) return true;
    std::string missing;
    int missingStep = 0;
    for (auto it = parsed.order.rbegin(); it != parsed.order.rend() && missing.empty(); ++it)
      if (parsed.undone.count(*it) == 0) {
        missing = MissingCopy(parsed.entries[*it], parsed.progress[*it]);
        missingStep = *it;
      }
    if (missing.empty()) return true;
    ++m_recovery.kept;
    m_say(Interrupted(parsed) + ", and it cannot be undone: step " + std::to_string(missingStep) +
          " of it would put back " + missing + ".");
    m_say("Plexar: nothing of it was undone.");
    m_say(KeptAgain());
    Log(Logger::kError,
        "Journal " + m_path + " kept: step " + std::to_string(missingStep) + " would put back " +
            missing,
        __LINE__);
    CloseJournal();
    return false;
  }

  // Undoes, from the last step to the first, each step not marked undone,
  // marking each as it goes; the first that cannot be undone stops it.
  // A committed journal only has its releases collected.
  bool UndoSteps(Parsed& parsed) {
    // Marks go after the last whole line; a cut-off tail is written over.
    CZorbOperationJournal marks(parsed.operation);
    marks.m_fd = m_fd;
    marks.m_path = m_path;
    marks.m_offset = static_cast<long long>(parsed.end);
    std::string failure;
    int failedStep = 0;
    bool undoneAny = false;
    bool damaged = false;
    for (auto it = parsed.order.rbegin(); it != parsed.order.rend(); ++it) {
      const bool run = !parsed.committed && parsed.undone.count(*it) == 0;
      std::vector<CString> saved;
      const std::string number = std::to_string(*it);
      const std::u16string id(number.begin(), number.end());
      auto progressed = [&marks, &id](size_t done) {
        const std::string count = std::to_string(done);
        (void)marks.Append(u"A", {id, std::u16string(count.begin(), count.end())});
      };
      if (Undo(parsed.entries[*it], saved, m_touched, failure, run, parsed.progress[*it],
               progressed)) {
        if (run) {
          // Undone for good: a recovery cut off later does not do it again.
          (void)marks.Append(u"U", {id});
          undoneAny = true;
        }
        m_releases.insert(m_releases.end(), saved.begin(), saved.end());
        continue;
      }
      if (failure == "an entry of the journal is damaged")
        damaged = true;
      else
        failedStep = *it;
      // No earlier step is undone while this one stands; its saved copy,
      // and every other, stays where the message says.
      break;
    }
    // The marks are on disk before the saved copies go.
    (void)marks.Sync();
    marks.m_fd = -1;
    if (damaged) {
      Keep("Plexar: the journal " + m_path + " of the interrupted " + m_operation +
           " is kept: an entry of it is damaged.");
      return false;
    }
    if (failedStep == 0) return true;
    // The journal stays, and with it every saved copy: the next start
    // tries again.
    ++m_recovery.kept;
    m_say(Interrupted(parsed) + ", and not all of it could be undone.");
    m_say("Plexar: step " + std::to_string(failedStep) + " of it: " + failure + ".");
    m_say(std::string("Plexar: ") + (undoneAny ? "the steps after it were undone; " : "") +
          "nothing before it was undone.");
    m_say(KeptAgain());
    Log(Logger::kError,
        "Journal " + m_path + " kept: step " + std::to_string(failedStep) + " could not be undone",
        __LINE__);
    CloseJournal();
    return false;
  }

  // The operation is undone whole (or was committed): its releases, the
  // items moved aside in the folders it touched, the journal and its saved
  // copies go.
  void Finish(const Parsed& parsed) {
    platform::IFileSystem& fs = platform::fileSystem();
    for (const CString& saved : m_releases) (void)DiscardTree(saved);
    for (const std::u16string& touched : m_touched) RemoveAsideItems(touched);
    (void)CZorbOS::RemoveCopyLeftovers();
    if (const int error = fs.unlink(m_path); error != 0)
      Log(Logger::kError, "The journal " + m_path + " cannot be removed: " + std::strerror(error),
          __LINE__);
    CloseJournal();
    if (parsed.version == kVersion) RemoveCopiesTree(m_savedFolder);
    if (parsed.committed) {
      ++m_recovery.finished;
      Log(Logger::kInfo, "Finished the clean-up of the committed " + m_operation, __LINE__);
      return;
    }
    ++m_recovery.undone;
    m_say("Plexar: the " + m_operation + " was interrupted (process " + parsed.pid +
          " ended before it finished) and has been undone.");
    Log(Logger::kInfo, "Undid the interrupted " + m_operation, __LINE__);
  }

  // The journal is kept as it stands: counted, said, and logged when there
  // is a line for the log.
  void Keep(const std::string& said, const std::string& logged = std::string()) {
    ++m_recovery.kept;
    m_say(said);
    if (!logged.empty()) Log(Logger::kError, logged, __LINE__);
    CloseJournal();
  }

  std::string Interrupted(const Parsed& parsed) const {
    return "Plexar: the " + m_operation + " was interrupted (process " + parsed.pid +
           " ended before it finished)";
  }
  std::string KeptAgain() const {
    return "Plexar: the journal " + m_path +
           " is kept with its saved copies, and the next start tries again.";
  }

  void CloseJournal() {
    if (m_fd < 0) return;
    platform::closeQuietly(platform::fileSystem(), m_fd);
    m_fd = -1;
  }

  const std::string m_name;
  const std::string m_path;
  const std::string m_savedFolder;
  const std::u16string& m_works;
  const Say& m_say;
  Recovery& m_recovery;
  int m_fd = -1;
  std::string m_operation;
  // What the undo collected: the saved copies to drop, the folders whose
  // items moved aside go.
  std::vector<CString> m_releases;
  std::set<std::u16string> m_touched;
};

CZorbOperationJournal::Recovery CZorbOperationJournal::RecoverInterrupted(
    const std::function<void(const std::string&)>& say) {
  Recovery recovery;
  const std::string folder = Folder();
  // What another user could write or swap is never acted on: the folder,
  // from the home down, is the user's own and no link.
  if (std::string trouble;
      platform::sharedFolderTrouble(folder, &trouble) != platform::FolderTrouble::kNone) {
    say("Plexar: the journals of interrupted operations in " + folder + " are not read: it " +
        trouble + ".");
    Log(Logger::kError, "Journals in " + folder + " not read: " + trouble, __LINE__);
    return recovery;
  }
  // A journal of the earlier form keeps its saved copies and releases in
  // the work folder of the process that wrote it, named after it, in the
  // temporary root.
  std::u16string works;
  if (std::string root; platform::findSpecialFolder(platform::SpecialFolder::TemporaryItems, false,
                                                    root) == platform::noErr)
    if (const std::optional<std::u16string> colon = platform::posixToColon(root + "/work"))
      works = WithoutFinalColon(*colon);
  std::vector<platform::RawDirEntry> entries;
  if (const int error = platform::fileSystem().listDirectory(folder, entries); error != 0) {
    if (error != ENOENT)
      say("Plexar: the journals of interrupted operations in " + folder +
          " cannot be listed: " + std::strerror(error));
    return recovery;
  }
  for (const platform::RawDirEntry& entry : entries)
    Recovering(folder, entry.name, works, say, recovery).Run();
  RemoveEndedSavedFolders(folder);
  return recovery;
}

std::vector<std::string> CZorbOperationJournal::WorkFoldersInUse() {
  std::vector<std::string> names;
  std::vector<platform::RawDirEntry> entries;
  const std::string folder = Folder();
  if (platform::fileSystem().listDirectory(folder, entries) != 0) return names;
  for (const platform::RawDirEntry& entry : entries) {
    for (const char* suffix : {kSuffix, kPartialSuffix}) {
      if (!EndsWith(entry.name, suffix)) continue;
      // The saved copies of a journal of this form lie beside it.
      if (!FormerForm(folder + "/" + entry.name)) break;
      names.push_back(WorkFolderOf(entry.name.substr(0, entry.name.size() - std::strlen(suffix))));
      break;
    }
  }
  return names;
}

std::vector<CZorbOperationJournal::Kept> CZorbOperationJournal::KeptJournals() {
  std::vector<Kept> kept;
  platform::IFileSystem& fs = platform::fileSystem();
  const std::string folder = Folder();
  std::vector<platform::RawDirEntry> entries;
  if (platform::sharedFolderTrouble(folder) != platform::FolderTrouble::kNone ||
      fs.listDirectory(folder, entries) != 0)
    return kept;
  for (const platform::RawDirEntry& entry : entries) {
    if (!EndsWith(entry.name, kSuffix)) continue;
    const std::string path = folder + "/" + entry.name;
    int fd = -1;
    if (fs.open(path, O_RDONLY | O_NOFOLLOW, 0, fd) != 0) continue;
    Parsed parsed;
    std::string why;
    // A running operation's holds its lock.
    const bool readable = platform::isOwnPlainFile(fd) && platform::tryLockFile(fd) == 0 &&
                          Parse(fd, parsed, why) && !parsed.committed;
    platform::closeQuietly(fs, fd);
    if (!readable) continue;
    Kept journal{path, parsed.operation, {}};
    for (const int step : parsed.order) {
      if (parsed.undone.count(step) != 0) continue;
      const std::vector<std::u16string>& fields = parsed.entries[step];
      for (size_t i = 0; i < fields.size();) {
        const std::u16string& kind = fields[i];
        const size_t left = fields.size() - i - 1;
        if ((kind == u"F" || kind == u"P" || kind == u"D") && left >= 2) {
          journal.items.push_back(fields[i + 1]);
          i += 3;
        } else if (kind == u"M" && left >= 2) {
          journal.items.push_back(fields[i + 2]);
          i += 3;
        } else if (kind == u"E" && left >= 1) {
          uint64_t count = 0;
          if (!ParseCount(fields[i + 1], count, why) || count > left - 1) break;
          for (size_t k = 0; k < count; ++k) journal.items.push_back(fields[i + 2 + k]);
          i += 2 + static_cast<size_t>(count);
        } else {
          if (kind == u"Z" && left >= 1) journal.items.push_back(fields[i + 1]);
          i += 2;
        }
      }
    }
    if (!journal.items.empty()) kept.push_back(std::move(journal));
  }
  return kept;
}

int CZorbOperationJournal::SweepTemporaryRoot() {
  return platform::TemporaryRoot::sweep(WorkFoldersInUse());
}
