/*
 * take walks the tree once, lstat-ing each path that is not skipped. Keyed by the path relative to
 * root, it keeps the item's kind and permission bits, its owner when running as root, for files
 * their size and SHA-256, and for links their target. diff compares two snapshots path by path in
 * sorted order. It writes "-" for paths only in this one, "~" with both items where they differ,
 * and "+" for paths only in the other. sameTree wraps that text in a gtest assertion.
 */
#include "testsupport/TreeSnapshot.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

std::string sha256Of(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  // An unopenable file gets this word instead of a digest. O_NOFOLLOW keeps a path that became a
  // link after lstat from being followed.
  if (fd < 0) return "unreadable";
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // A read error ends the loop like end of file, so the digest covers only the bytes read up to
    // then.
    if (got <= 0) break;
    EVP_DigestUpdate(ctx.get(), buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &length);
  // Two lower-case hex digits per byte, high nibble first; for example, 0x3f gives "3f", and a
  // SHA-256 gives 64 characters.
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

bool skipped(const std::string& relative, const std::vector<std::string>& skip) {
  return std::any_of(skip.begin(), skip.end(), [&](const std::string& s) {
    // A skip entry matches itself and anything below it, but not a sibling sharing its prefix:
    // with "a/b", "a/b/c" is skipped but "a/bc" is not.
    return relative == s || (relative.size() > s.size() && relative.compare(0, s.size(), s) == 0 &&
                             relative[s.size()] == '/');
  });
}

}  // namespace

TreeSnapshot TreeSnapshot::take(const std::string& root, const std::vector<std::string>& skip) {
  TreeSnapshot snapshot;
  // Only root can give a file to someone else, so only there does an owner
  // tell anything.
  const bool owners = geteuid() == 0;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return snapshot;
  // With exactly one trailing slash, substr removes the root and its separator; for example, root
  // "/t/site" and path "/t/site/a/b" give "a/b".
  const std::string prefix = root.back() == '/' ? root : root + "/";
  fs::recursive_directory_iterator it(prefix, fs::directory_options::none, ec), end;
  // An iterator error ends the walk, and the snapshot keeps what was seen up to then.
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    // The iterator builds each path from the root as given.
    const std::string relative = path.generic_string().substr(prefix.size());
    if (skipped(relative, skip)) {
      // The skipped folder is not entered, so nothing below it is stat-ed at all.
      if (it->is_directory(ec) && !it->is_symlink(ec)) it.disable_recursion_pending();
      continue;
    }
    // One look at the item tells all the snapshot keeps of it.
    struct stat info {};
    // An item that vanished between listing and lstat is left out.
    if (::lstat(path.c_str(), &info) != 0) continue;
    TreeItem item;
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
    item.mode = static_cast<unsigned>(info.st_mode) & 07777;
    if (owners) {
      item.uid = static_cast<unsigned>(info.st_uid);
      item.gid = static_cast<unsigned>(info.st_gid);
    }
    if (S_ISREG(info.st_mode)) {
      item.kind = 'f';
      item.size = static_cast<uint64_t>(info.st_size);
      item.digest = sha256Of(path.string());
    } else if (S_ISDIR(info.st_mode)) {
      item.kind = 'd';
    } else if (S_ISLNK(info.st_mode)) {
      item.kind = 'l';
      item.digest = fs::read_symlink(path, ec).string();
      item.mode = 0;  // a link's own bits mean nothing here
    } else {
      // Sockets, fifos and devices are kept with their mode and owner only.
      item.kind = 'o';
    }
    snapshot.m_items[relative] = item;
  }
  return snapshot;
}

std::string TreeSnapshot::diff(const TreeSnapshot& other) const {
  std::ostringstream out;
  for (const auto& [path, item] : m_items) {
    auto found = other.m_items.find(path);
    if (found == other.m_items.end())
      out << "- " << path << " " << item << "\n";
    else if (!(found->second == item))
      out << "~ " << path << " " << item << " -> " << found->second << "\n";
  }
  for (const auto& [path, item] : other.m_items)
    if (m_items.find(path) == m_items.end()) out << "+ " << path << " " << item << "\n";
  return out.str();
}

::testing::AssertionResult sameTree(const TreeSnapshot& expected, const TreeSnapshot& actual) {
  const std::string difference = expected.diff(actual);
  if (difference.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the trees differ:\n" << difference;
}

std::ostream& operator<<(std::ostream& out, const TreeItem& item) {
  out << item.kind << " mode " << std::oct << item.mode << std::dec;
  // A zero owner and group (also every item when not run as root) prints nothing.
  if (item.uid != 0 || item.gid != 0) out << " owner " << item.uid << ":" << item.gid;
  // Only the first 12 hex digits are shown, enough to tell contents apart in a failure message.
  if (item.kind == 'f') out << " size " << item.size << " sha256 " << item.digest.substr(0, 12);
  if (item.kind == 'l') out << " -> " << item.digest;
  return out;
}

void PrintTo(const TreeSnapshot& snapshot, std::ostream* out) {
  for (const auto& [path, item] : snapshot.items()) *out << path << " " << item << "\n";
}

}  // namespace testsupport
