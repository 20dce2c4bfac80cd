// The unpacker of YXP archives that ships in Resources: it takes the command
// line the package code gives an unzip program ("UnZip [-q] archive -d
// folder") and writes the archive's folders and files below the folder.
//
// It runs once for every package installed, so it is built to start with
// next to nothing: linked statically, with zlib for the deflated entries
// and no other library than the C library's system calls. Only what a YXP
// may hold is unpacked (stored and deflated files, and folders); links,
// encrypted entries, other methods and names that would leave the folder
// are refused, and nothing it writes follows a link.
//
// Exit codes are those the system's unzip gives for the same troubles, as
// callers read them: 0 done, 1 an empty archive, 2 bad data, 3 a broken
// archive, 9 no archive, 10 a bad command line, 50 a full disk, 81 what it
// cannot unpack.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kEmpty = 1;
constexpr int kBadData = 2;
constexpr int kBadArchive = 3;
constexpr int kNoArchive = 9;
constexpr int kUsage = 10;
constexpr int kDiskFull = 50;
constexpr int kUnsupported = 81;

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
constexpr uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kTimestampExtraId = 0x5455;
constexpr uint16_t kUnicodePathExtraId = 0x7075;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint8_t kHostUnix = 3;
constexpr uint8_t kHostOSX = 19;
constexpr uint32_t kTypeMask = 0170000;
constexpr uint32_t kTypeLink = 0120000;
constexpr uint32_t kDosReadOnly = 0x01;
// The buffers are left as the allocator gives them: a page of them costs
// a fault only once something is written there.
constexpr size_t kWindow = size_t{128} << 10;
constexpr size_t kOutput = size_t{128} << 10;

const char* gArchive = "";

int fail(int code, const std::string& what) {
  std::string line = "UnZip: " + std::string(gArchive) + ": " + what + "\n";
  if (write(2, line.data(), line.size()) < 0) {
  }
  return code;
}

int failErrno(const std::string& what, int error) {
  const int code = error == ENOSPC || error == EDQUOT ? kDiskFull : kBadData;
  return fail(code, what + ": " + std::strerror(error));
}

uint16_t le16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t le32(const unsigned char* p) {
  return static_cast<uint32_t>(le16(p)) | (static_cast<uint32_t>(le16(p + 2)) << 16);
}
uint64_t le64(const unsigned char* p) {
  return static_cast<uint64_t>(le32(p)) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}

// The archive, read through a window of its bytes: entries lie one after
// the other, so most are read by the call that read the one before.
class Archive {
 public:
  int fd = -1;
  uint64_t size = 0;

  // The bytes [offset, offset + length), or null where the file ends first.
  const unsigned char* bytes(uint64_t offset, size_t length) {
    if (offset > size || length > size - offset) return nullptr;
    if (offset < m_start || offset + length > m_start + m_length) {
      const size_t want =
          static_cast<size_t>(std::min<uint64_t>(size - offset, std::max(length, kWindow)));
      if (want > m_capacity) {
        m_buffer.reset(new unsigned char[want]);
        m_capacity = want;
      }
      m_length = 0;
      size_t got = 0;
      while (got < want) {
        const ssize_t n =
            pread(fd, m_buffer.get() + got, want - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return nullptr;
        got += static_cast<size_t>(n);
      }
      m_start = offset;
      m_length = want;
    }
    return m_buffer.get() + (offset - m_start);
  }

 private:
  std::unique_ptr<unsigned char[]> m_buffer;
  size_t m_capacity = 0;
  size_t m_length = 0;
  uint64_t m_start = 0;
};

struct Entry {
  std::string name;
  bool folder = false;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint64_t compressed = 0;
  uint64_t size = 0;
  uint64_t local = 0;
  uint32_t mode = 0;      // 0: none recorded
  bool readOnly = false;  // made elsewhere, and marked so
  time_t mtime = 0;
  bool timed = false;
};

// The extra fields of a record, one by one.
template <typename Visit>
void eachExtra(const unsigned char* extra, size_t length, Visit visit) {
  size_t at = 0;
  while (at + 4 <= length) {
    const uint16_t id = le16(extra + at);
    const uint16_t size = le16(extra + at + 2);
    if (at + 4 + size > length) return;
    visit(id, extra + at + 4, size);
    at += 4 + size;
  }
}

time_t dosTime(uint16_t time, uint16_t date) {
  struct tm local {};
  local.tm_year = 80 + (date >> 9);
  local.tm_mon = ((date >> 5) & 15) - 1;
  local.tm_mday = date & 31;
  local.tm_hour = time >> 11;
  local.tm_min = (time >> 5) & 63;
  local.tm_sec = (time & 31) * 2;
  local.tm_isdst = -1;
  return mktime(&local);
}

// Whether a name stays below the folder: relative, without empty, "." or
// ".." parts, and without a zero byte.
bool safeName(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  if (name.back() == '/') name.remove_suffix(1);
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '/') {
      if (name[i] == '\0') return false;
      continue;
    }
    const std::string_view part = name.substr(start, i - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = i + 1;
  }
  return true;
}

// The end records: where the directory lies and how many records it holds.
int readEnd(Archive& archive, uint64_t& directory, uint64_t& count) {
  // A file too short for an end record is no archive, not one that cannot
  // be read.
  if (archive.size < kEndSize)
    return fail(kNoArchive, "is not a zip archive (it has no end record)");
  const uint64_t tail = std::min<uint64_t>(archive.size, kEndSize + 0xffff);
  const unsigned char* bytes = archive.bytes(archive.size - tail, static_cast<size_t>(tail));
  if (!bytes) return fail(kNoArchive, "cannot be read");
  // The last end record: a comment may follow it, and junk after that.
  size_t at = tail < kEndSize ? 0 : static_cast<size_t>(tail) - kEndSize + 1;
  bool found = false;
  while (at-- > 0)
    if (le32(bytes + at) == kEndSignature) {
      found = true;
      break;
    }
  if (!found) return fail(kNoArchive, "is not a zip archive (it has no end record)");
  const uint64_t endAt = archive.size - tail + at;
  const unsigned char* end = bytes + at;
  count = le16(end + 10);
  directory = le32(end + 16);
  // Values at their ceiling send to the zip64 records where these follow
  // the locator; without one, they are the values.
  const unsigned char* locator = endAt >= 20 ? archive.bytes(endAt - 20, 20) : nullptr;
  if ((count == 0xffff || directory == 0xffffffff) && locator &&
      le32(locator) == kEnd64LocatorSignature) {
    const uint64_t end64At = le64(locator + 8);
    const unsigned char* end64 = archive.bytes(end64At, 56);
    if (!end64 || le32(end64) != kEnd64Signature)
      return fail(kBadArchive, "has a broken zip64 end record");
    count = le64(end64 + 32);
    directory = le64(end64 + 48);
  }
  return 0;
}

int readDirectory(Archive& archive, std::vector<Entry>& entries) {
  uint64_t at = 0;
  uint64_t count = 0;
  if (const int code = readEnd(archive, at, count)) return code;
  // Each record takes at least its fixed part: a count beyond what the
  // file could hold is not believed.
  if (count > archive.size / kCentralSize)
    return fail(kBadArchive, "claims more entries than it holds");
  entries.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    const unsigned char* head = archive.bytes(at, kCentralSize);
    if (!head || le32(head) != kCentralSignature)
      return fail(kBadArchive, "has a broken directory record");
    const uint8_t host = head[5];
    const uint16_t flags = le16(head + 8);
    const uint16_t nameLength = le16(head + 28);
    const uint16_t extraLength = le16(head + 30);
    const uint16_t commentLength = le16(head + 32);
    // The whole record at once: a later look may move the window.
    head = archive.bytes(at, kCentralSize + nameLength + extraLength);
    if (!head) return fail(kBadArchive, "has a broken directory record");
    const unsigned char* const rest = head + kCentralSize;
    Entry entry;
    entry.name.assign(reinterpret_cast<const char*>(rest), nameLength);
    entry.method = le16(head + 10);
    entry.crc = le32(head + 16);
    entry.compressed = le32(head + 20);
    entry.size = le32(head + 24);
    entry.local = le32(head + 42);
    const uint32_t external = le32(head + 38);
    bool zip64Ok = true;
    eachExtra(rest + nameLength, extraLength,
              [&](uint16_t id, const unsigned char* data, uint16_t length) {
                if (id == kZip64ExtraId) {
                  // Only the fields whose own place holds all ones are here, in order.
                  size_t used = 0;
                  for (uint64_t* field : {&entry.size, &entry.compressed, &entry.local}) {
                    if (*field != 0xffffffff) continue;
                    if (used + 8 > length) {
                      zip64Ok = false;
                      return;
                    }
                    *field = le64(data + used);
                    used += 8;
                  }
                } else if (id == kUnicodePathExtraId && length >= 5) {
                  // The name spelled in UTF-8 is taken over the stored one.
                  entry.name.assign(reinterpret_cast<const char*>(data + 5), length - 5);
                } else if (id == kTimestampExtraId && length >= 5 && (data[0] & 1)) {
                  entry.mtime = static_cast<time_t>(static_cast<int32_t>(le32(data + 1)));
                  entry.timed = true;
                }
              });
    if (!zip64Ok) return fail(kBadArchive, "has a broken zip64 field for " + entry.name);
    if (!entry.timed) entry.mtime = dosTime(le16(head + 12), le16(head + 14));
    entry.folder = !entry.name.empty() && entry.name.back() == '/';
    if (host == kHostUnix || host == kHostOSX) {
      const uint32_t mode = external >> 16;
      // A link would lead what is written after it out of the folder; any
      // other kind of file is written as a plain one.
      if ((mode & kTypeMask) == kTypeLink)
        return fail(kUnsupported, "holds a symbolic link, not unpacked: " + entry.name);
      entry.mode = mode & 0777;
    } else {
      entry.readOnly = (external & kDosReadOnly) != 0;
    }
    if (flags & kFlagEncrypted)
      return fail(kUnsupported, "holds an encrypted entry: " + entry.name);
    if (!entry.folder && entry.method != 0 && entry.method != 8)
      return fail(kUnsupported, "holds an entry packed in a way it cannot unpack: " + entry.name);
    if (!safeName(entry.name)) return fail(kBadArchive, "holds an unsafe name: " + entry.name);
    entries.push_back(std::move(entry));
    at += kCentralSize + nameLength + extraLength + commentLength;
  }
  return 0;
}

// The folders below the root, opened without following links, the last
// one kept open for the entries that follow it.
class Folders {
 public:
  Folders(int root, mode_t mode) : m_root(root), m_mode(mode) {}
  ~Folders() { release(); }

  // The folder that holds the name, made where it is missing; -1 with
  // errno on a failure.
  int holding(std::string_view name) {
    const size_t slash = name.rfind('/');
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
    if (folder.empty()) return m_root;
    if (m_fd >= 0 && folder == m_path) return m_fd;
    release();
    int fd = m_root;
    size_t start = 0;
    while (start <= folder.size()) {
      size_t end = folder.find('/', start);
      if (end == std::string_view::npos) end = folder.size();
      const std::string part(folder.substr(start, end - start));
      int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0 && errno == ENOENT) {
        if (mkdirat(fd, part.c_str(), m_mode) != 0 && errno != EEXIST)
          next = -1;
        else
          next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      }
      const int error = errno;
      if (fd != m_root) close(fd);
      if (next < 0) {
        errno = error;
        return -1;
      }
      fd = next;
      start = end + 1;
    }
    m_fd = fd;
    m_path.assign(folder);
    return m_fd;
  }

  void release() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_path.clear();
  }

 private:
  int m_root;
  mode_t m_mode;
  int m_fd = -1;
  std::string m_path;
};

std::string_view leafOf(std::string_view name) {
  const size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

int writeAll(int fd, const unsigned char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return 0;
}

class Unpacker {
 public:
  Unpacker(Archive& archive, int root, mode_t mask)
      : m_archive(archive),
        m_folders(root, 0777 & ~mask),
        m_mask(mask),
        m_output(new unsigned char[kOutput]) {}
  ~Unpacker() {
    if (m_inflating) inflateEnd(&m_stream);
  }

  int file(const Entry& entry) {
    const unsigned char* local = m_archive.bytes(entry.local, kLocalSize);
    if (!local || le32(local) != kLocalSignature)
      return fail(kBadArchive, "has a broken local header for " + entry.name);
    if (le16(local + 8) != entry.method)
      return fail(kBadArchive, "has headers that disagree for " + entry.name);
    const uint64_t start = entry.local + kLocalSize + le16(local + 26) + le16(local + 28);
    if (start > m_archive.size || entry.compressed > m_archive.size - start)
      return fail(kBadArchive, "ends before the data of " + entry.name);
    if (entry.method == 0 && entry.compressed != entry.size)
      return fail(kBadData, "has a stored entry of two sizes: " + entry.name);

    const int folder = m_folders.holding(entry.name);
    if (folder < 0) return failErrno("cannot make the folder of " + entry.name, errno);
    const std::string leaf(leafOf(entry.name));
    const int fd =
        openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               modeOf(entry, false));
    if (fd < 0) return failErrno("cannot create " + entry.name, errno);
    int code = entry.method == 0 ? copyStored(entry, start, fd) : copyDeflated(entry, start, fd);
    if (code == 0) code = stamp(fd, entry);
    if (close(fd) != 0 && code == 0) code = failErrno("cannot write " + entry.name, errno);
    return code;
  }

  // The folder, made now; its mode and time are given at the end, once
  // nothing more is written in it.
  int folder(const Entry& entry) {
    std::string leaf;
    const int parent = parentOf(entry, leaf);
    if (parent < 0) return failErrno("cannot make the folder of " + entry.name, errno);
    if (mkdirat(parent, leaf.c_str(), 0777 & ~m_mask) != 0 && errno != EEXIST)
      return failErrno("cannot make " + entry.name, errno);
    return 0;
  }

  int finishFolder(const Entry& entry) {
    std::string leaf;
    const int parent = parentOf(entry, leaf);
    if (parent < 0) return failErrno("cannot open the folder of " + entry.name, errno);
    const int fd = openat(parent, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return failErrno("cannot open " + entry.name, errno);
    int code = 0;
    if (fchmod(fd, modeOf(entry, true)) != 0)
      code = failErrno("cannot set the mode of " + entry.name, errno);
    if (code == 0) code = stamp(fd, entry);
    close(fd);
    return code;
  }

  void done() { m_folders.release(); }

 private:
  int copyStored(const Entry& entry, uint64_t start, int fd) {
    uint32_t crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
    uint64_t left = entry.size;
    while (left > 0) {
      const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, kWindow));
      const unsigned char* data = m_archive.bytes(start + entry.size - left, chunk);
      if (!data) return fail(kBadArchive, "cannot be read at " + entry.name);
      crc = static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(chunk)));
      if (const int error = writeAll(fd, data, chunk))
        return failErrno("cannot write " + entry.name, error);
      left -= chunk;
    }
    if (crc != entry.crc) return fail(kBadData, "bad CRC for " + entry.name);
    return 0;
  }

  int copyDeflated(const Entry& entry, uint64_t start, int fd) {
    if (!m_inflating) {
      m_stream = z_stream{};
      if (inflateInit2(&m_stream, -MAX_WBITS) != Z_OK)
        return fail(kBadData, "cannot start inflating");
      m_inflating = true;
    } else if (inflateReset(&m_stream) != Z_OK) {
      return fail(kBadData, "cannot start inflating");
    }
    uint32_t crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
    uint64_t fed = 0;
    uint64_t written = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
      if (m_stream.avail_in == 0 && fed < entry.compressed) {
        const size_t chunk =
            static_cast<size_t>(std::min<uint64_t>(entry.compressed - fed, kWindow));
        const unsigned char* data = m_archive.bytes(start + fed, chunk);
        if (!data) return fail(kBadArchive, "cannot be read at " + entry.name);
        m_stream.next_in = const_cast<Bytef*>(data);
        m_stream.avail_in = static_cast<uInt>(chunk);
        fed += chunk;
      }
      m_stream.next_out = m_output.get();
      m_stream.avail_out = static_cast<uInt>(kOutput);
      status = inflate(&m_stream, Z_NO_FLUSH);
      const size_t produced = kOutput - m_stream.avail_out;
      // No progress with all the data given: the stream stops short.
      if (status == Z_BUF_ERROR && produced == 0)
        return fail(kBadData, "bad data (it ends early) in " + entry.name);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
        return fail(kBadData, "bad data in " + entry.name);
      if (produced > entry.size - written)
        return fail(kBadData, "holds more data than it says in " + entry.name);
      crc = static_cast<uint32_t>(crc32(crc, m_output.get(), static_cast<uInt>(produced)));
      if (const int error = writeAll(fd, m_output.get(), produced))
        return failErrno("cannot write " + entry.name, error);
      written += produced;
    }
    m_stream.avail_in = 0;
    if (written != entry.size)
      return fail(kBadData, "holds less data than it says in " + entry.name);
    if (crc != entry.crc) return fail(kBadData, "bad CRC for " + entry.name);
    return 0;
  }

  // The folder that holds a folder entry, and the entry's own name in it.
  int parentOf(const Entry& entry, std::string& leaf) {
    std::string_view name = entry.name;
    name.remove_suffix(1);
    leaf.assign(leafOf(name));
    return m_folders.holding(name);
  }

  // The mode the archive records, else the default one. The process runs
  // without a mask, so that a file is made with its mode at once.
  mode_t modeOf(const Entry& entry, bool isFolder) const {
    if (entry.mode != 0) return entry.mode;
    const mode_t mode = (isFolder ? 0777 : 0666) & ~m_mask;
    return entry.readOnly && !isFolder ? mode & ~mode_t{0222} : mode;
  }

  int stamp(int fd, const Entry& entry) {
    const struct timespec times[2] = {{entry.mtime, 0}, {entry.mtime, 0}};
    if (futimens(fd, times) != 0) return failErrno("cannot set the time of " + entry.name, errno);
    return 0;
  }

  Archive& m_archive;
  Folders m_folders;
  mode_t m_mask;
  std::unique_ptr<unsigned char[]> m_output;
  z_stream m_stream{};
  bool m_inflating = false;
};

// The folder to unpack into, made with the folders above it where missing.
int openRoot(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) return fd;
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return -1;
    if (slash == std::string::npos) break;
  }
  return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int run(int count, char** argv) {
  const char* archivePath = nullptr;
  const char* folderPath = ".";
  for (int i = 1; i < count; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-q" || arg == "-qq") continue;
    if (arg == "-d" && i + 1 < count) {
      folderPath = argv[++i];
    } else if (!arg.empty() && arg.front() != '-' && !archivePath) {
      archivePath = argv[i];
    } else {
      gArchive = archivePath ? archivePath : "";
      return fail(kUsage, "usage: UnZip [-q] archive [-d folder]");
    }
  }
  if (!archivePath) return fail(kUsage, "usage: UnZip [-q] archive [-d folder]");
  gArchive = archivePath;

  Archive archive;
  archive.fd = open(archivePath, O_RDONLY | O_CLOEXEC);
  if (archive.fd < 0)
    return fail(kNoArchive, std::string("cannot be opened: ") + std::strerror(errno));
  struct stat info {};
  if (fstat(archive.fd, &info) != 0 || !S_ISREG(info.st_mode))
    return fail(kNoArchive, "is not a file");
  archive.size = static_cast<uint64_t>(info.st_size);

  std::vector<Entry> entries;
  if (const int code = readDirectory(archive, entries)) return code;
  if (entries.empty()) return fail(kEmpty, "holds no entries");

  const int root = openRoot(folderPath);
  if (root < 0) return failErrno(std::string("cannot open the folder ") + folderPath, errno);
  // Modes are given as the archive records them (see modeOf).
  const mode_t mask = umask(0);
  Unpacker unpacker(archive, root, mask);
  for (const Entry& entry : entries)
    if (const int code = entry.folder ? unpacker.folder(entry) : unpacker.file(entry)) return code;
  // The folders' modes and times last, once nothing more is written in
  // them, and deepest first, so that a mode that keeps others out cannot
  // keep out the folders below.
  std::vector<const Entry*> folders;
  for (const Entry& entry : entries)
    if (entry.folder) folders.push_back(&entry);
  const auto depth = [](const Entry* entry) {
    return std::count(entry->name.begin(), entry->name.end(), '/');
  };
  std::stable_sort(folders.begin(), folders.end(),
                   [&](const Entry* a, const Entry* b) { return depth(a) > depth(b); });
  for (const Entry* entry : folders)
    if (const int code = unpacker.finishFolder(*entry)) return code;
  unpacker.done();
  close(root);
  return 0;
}

}  // namespace

int main(int count, char** argv) {
  return run(count, argv);
}
