#pragma once

#include <cstdint>
#include <string>

#include "foundation/CString.h"
#include "platform/os/HeldTree.h"
#include "platform/os/SmallFiles.h"

// The most bytes the program reads of each kind of file that anybody but
// the program may write: the person whose store or host it works on (root
// works on other users' too), a host, another program. A load takes several
// times a file's size in memory, so a limit bounds that as well. Every
// limit is checked on the descriptor that is read, before a byte is read,
// and no read goes past it. Each is far above what real files hold.
namespace filelimit {

// A description (KXI): given by its path, in a package, or kept in a store.
// It stays where earlier versions put it, so a description they kept still
// loads.
inline constexpr int64_t kDescription = int64_t{16} << 20;
// An install record in a store: a line for each file and folder placed.
inline constexpr int64_t kInstallRecord = int64_t{64} << 20;
// A host's configuration file (its menus, toolbars, lists, plug-in file):
// the largest real ones hold a few megabytes.
inline constexpr int64_t kHostConfiguration = int64_t{64} << 20;
// A product file (VornConfig.xml, VornMaster.xml, VornDerive.xml): a few
// pairs of keys and folders.
inline constexpr int64_t kProductFile = int64_t{16} << 20;

// How the read of a whole file ended: read, failed (missing, not a file, a
// failed read), too large (nothing read) or changed while it was read
// (nothing kept).
using Outcome = platform::BoundedRead;

// Reads the whole file at a colon path, through one descriptor: its size is
// taken from that descriptor and checked against limit before a byte is
// read, the read holds at most limit bytes, and a file whose length changes
// while it is read is refused. A path that names a file as spelled is
// opened without following a link; another spelling, or a link, is looked up
// as CFile looks it up. size: the size the descriptor told, where one was
// opened. bytes is empty unless the file was read.
Outcome ReadWhole(const char16_t* path, int64_t limit, std::string& bytes, int64_t* size = nullptr);
// The same for a POSIX path, whose last link is followed.
Outcome ReadWholePosix(const std::string& path, int64_t limit, std::string& bytes,
                       int64_t* size = nullptr);

// While one lives, a whole file this thread reads below the tree's root is
// read through the tree's held folders, no link followed at any level, so
// that what is read is what the tree holds: a link (or anything but a file)
// met there fails the read and is kept for the caller to name.
class HeldReads {
 public:
  explicit HeldReads(platform::HeldTree& tree);
  ~HeldReads();
  HeldReads(const HeldReads&) = delete;
  HeldReads& operator=(const HeldReads&) = delete;

  // The first read refused, and why (an errno of HeldTree's); 0 for none.
  int refusal() const { return m_refusal; }
  const platform::HeldTree::Stop& stop() const { return m_stop; }

 private:
  friend Outcome ReadWhole(const char16_t*, int64_t, std::string&, int64_t*);
  platform::HeldTree& m_tree;
  HeldReads* m_previous;
  int m_refusal = 0;
  platform::HeldTree::Stop m_stop;
};

// What a person is told of a file refused for its size or for changing while
// it was read (shown: its path as the message shows it); empty otherwise.
CString Refusal(Outcome outcome, const CString& shown, int64_t limit);

}  // namespace filelimit
