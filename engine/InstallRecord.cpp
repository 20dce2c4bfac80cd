// The record of what an install wrote into a product, kept in the store
// beside the description copy, so that a removal deletes only that.
//
// UTF-8 text, one item a line: "F " and a file's colon path, or "D " and
// a folder's; "C " and a folder the person chose for a token; "R <saved
// name> " and a host file the install replaced, whose copy lies under that
// name in the replaced folder beside the record; "O <saved name> " and the
// install record (its file name in the same store) of the extension whose
// file that copy holds, where the file replaced was another extension's;
// "S <size>
// <seconds> <nanoseconds> " and a path for how a file looked when the
// install left it. "%", CR and LF in a path are written
// "%25", "%0D", "%0A". Readers pass over kinds they do not know.
#include "engine/InstallRecord.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "engine/InstallRecordMemo.h"
#include "foundation/CZorbOSFileHelpers.h"
#include "foundation/CZorbPath.h"
#include "foundation/CZorbUnicodeConverter.h"
#include "foundation/CZorbXmlFile.h"
#include "foundation/FileLimits.h"
#include "foundation/Logger.h"
#include "foundation/MessageIds.h"
#include "foundation/StringUtil.h"
#include "foundation/UnitScan.h"
#include "transaction/CInstallWriteTextFile.h"
#include "transaction/CZorbBusyFileHelper.h"
#include "transaction/CZorbInstallTransaction.h"
#include "transaction/StepFiles.h"

using namespace stepfiles;

namespace {

constexpr char16_t kHeader[] = u"PlexarInstallRecord 1";
// More lines than this are not a record of ours.
constexpr size_t kMaxItems = 1000000;
// Units of lines encoded at a time while a record is written.
constexpr size_t kLinesPerPart = 16384;

void Escape(std::u16string_view path, std::u16string& out) {
  // Runs without a unit to escape go in whole: most paths hold none.
  const char16_t* at = path.data();
  const char16_t* const end = at + path.size();
  for (;;) {
    const char16_t* const stop = unitscan::FirstOf<u'%', u'\r', u'\n'>(at, end);
    out.append(at, static_cast<size_t>(stop - at));
    if (stop == end) return;
    out += *stop == u'%' ? u"%25" : *stop == u'\r' ? u"%0D" : u"%0A";
    at = stop + 1;
  }
}

// The path of a line, its escapes undone (in plain where it holds any);
// false when malformed or empty.
bool Unescape(std::u16string_view text, std::u16string& plain, std::u16string_view& out) {
  if (text.empty()) return false;
  // Most paths hold no escape: taken as they stand.
  if (text.find(u'%') == std::u16string_view::npos) {
    out = text;
    return true;
  }
  plain.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit != u'%') {
      plain += unit;
      continue;
    }
    if (i + 2 >= text.size()) return false;
    const std::u16string_view code = text.substr(i + 1, 2);
    if (code == u"25")
      plain += u'%';
    else if (code == u"0D")
      plain += u'\r';
    else if (code == u"0A")
      plain += u'\n';
    else
      return false;
    i += 2;
  }
  if (plain.empty()) return false;
  out = plain;
  return true;
}

bool Unescape(std::u16string_view text, CString& out) {
  std::u16string plain;
  std::u16string_view path;
  if (!Unescape(text, plain, path)) return false;
  out.Assign(path.data(), static_cast<uint32_t>(path.size()));
  return true;
}

// "<size> <seconds> <nanoseconds> <path>" after the kind, the path's
// escapes undone in plain where it holds any; false when malformed.
bool ParseStamp(std::u16string_view line, std::u16string& plain, CZorbOS::FileStamp& stamp,
                std::u16string_view& path) {
  size_t at = 2;
  int64_t numbers[3] = {};
  for (int i = 0; i < 3; ++i) {
    bool negative = false;
    // Only the time may lie before 1970.
    if (i == 1 && at < line.size() && line[at] == u'-') {
      negative = true;
      ++at;
    }
    const size_t from = at;
    uint64_t value = 0;
    for (; at < line.size() && line[at] != u' '; ++at) {
      const char16_t unit = line[at];
      if (unit < u'0' || unit > u'9' || at - from >= 19) return false;
      value = value * 10 + static_cast<uint64_t>(unit - u'0');
    }
    if (at == from || at >= line.size()) return false;
    ++at;
    numbers[i] = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  }
  if (numbers[2] > 999999999) return false;
  stamp.size = static_cast<uint64_t>(numbers[0]);
  stamp.seconds = numbers[1];
  stamp.nanoseconds = static_cast<int32_t>(numbers[2]);
  return Unescape(line.substr(at), plain, path);
}

std::u16string RecordDigits(size_t number) {
  const std::string digits = std::to_string(number);
  return std::u16string(digits.begin(), digits.end());
}

// The lines of a record's text, in its own units: bytes of UTF-8, each
// line decoded as it is reached (CR and LF stand for themselves in UTF-8,
// and a byte that begins no character is skipped alone, so a line decodes
// as it would within the whole text), or units decoded from a marked
// encoding.
template <class Unit>
class RecordLines {
 public:
  explicit RecordLines(std::basic_string_view<Unit> text) : m_text(text) {}

  // The next line that is not empty once decoded; false at the end.
  bool Next(std::u16string_view& line) {
    while (m_next < m_text.size()) {
      size_t end = m_next;
      while (end < m_text.size() && m_text[end] != Unit('\n') && m_text[end] != Unit('\r')) ++end;
      m_start = m_next;
      line = Decoded(m_text.substr(m_next, end - m_next));
      m_next = end + 1;
      if (!line.empty()) return true;
    }
    return false;
  }
  // The line on disk of the last one Next gave, counting the empty ones.
  size_t Number() const {
    return static_cast<size_t>(std::count(
               m_text.begin(), m_text.begin() + static_cast<ptrdiff_t>(m_start), Unit('\n'))) +
           1;
  }
  size_t Count() const {
    return static_cast<size_t>(std::count(m_text.begin(), m_text.end(), Unit('\n')));
  }
  // At most the units after the kind of the lines of one kind ("F <path>"):
  // UTF-8 takes no more units than bytes, an escape fewer than its text.
  size_t UnitsOf(char16_t kind) const {
    size_t units = 0;
    for (size_t at = 0; at < m_text.size();) {
      size_t end = at;
      while (end < m_text.size() && m_text[end] != Unit('\n') && m_text[end] != Unit('\r')) ++end;
      if (end - at > 2 && m_text[at] == static_cast<Unit>(kind)) units += end - at - 2;
      at = end + 1;
    }
    return units;
  }

 private:
  std::u16string_view Decoded(std::basic_string_view<Unit> units) {
    if constexpr (std::is_same_v<Unit, char16_t>) {
      return units;
    } else {
      // UTF-8 takes no more units than bytes: room for the longest line.
      if (m_line.size() < units.size() + 1) m_line.resize(units.size() + 1);
      const uint32_t written = CZorbUnicodeConverter::ConvertScriptTextToUTF16(
          CZorbUnicodeConverter::kUTF8, units.data(), static_cast<uint32_t>(units.size()),
          m_line.data(), static_cast<uint32_t>(m_line.size()));
      return std::u16string_view(m_line.data(), written);
    }
  }

  std::basic_string_view<Unit> m_text;
  size_t m_next = 0;
  size_t m_start = 0;
  std::u16string m_line;
};

template <class Unit>
bool ParseLines(const CString& path, RecordLines<Unit>& lines, InstalledItems& items,
                std::u16string& why);

// The items of a record's bytes (which it empties); false, logged, when
// they are no record of ours or are damaged, and why says which.
bool ParseRecord(const CString& path, std::string& bytes, InstalledItems& items,
                 std::u16string& why) {
  uint32_t encoding = CZorbUnicodeConverter::kUTF8;
  const uint32_t mark = CZorbUnicodeConverter::GetBuffersByteOrderMarkLength(
      bytes.data(), static_cast<uint32_t>(std::min<size_t>(bytes.size(), 4)), encoding);
  // A record holds a line per installed file: the bytes are taken a line
  // at a time, never held decoded whole beside them.
  if (encoding == CZorbUnicodeConverter::kUTF8) {
    RecordLines<char> lines(std::string_view(bytes).substr(mark));
    const bool parsed = ParseLines(path, lines, items, why);
    std::string().swap(bytes);
    return parsed;
  }
  // A mark of another encoding (never written by us): decoded whole, into
  // room for as many units as bytes, which every marked encoding fits.
  std::u16string text(bytes.size() - mark + 1, u'\0');
  text.resize(CZorbUnicodeConverter::ConvertScriptTextToUTF16(
      encoding, bytes.data() + mark, static_cast<uint32_t>(bytes.size() - mark), text.data(),
      static_cast<uint32_t>(text.size())));
  std::string().swap(bytes);
  text.shrink_to_fit();
  RecordLines<char16_t> lines{std::u16string_view(text)};
  return ParseLines(path, lines, items, why);
}

template <class Unit>
bool ParseLines(const CString& path, RecordLines<Unit>& lines, InstalledItems& items,
                std::u16string& why) {
  std::u16string_view line;
  if (!lines.Next(line) || line != kHeader) {
    why = u"it does not begin as an install record does";
    Logger::write(Logger::kError, u"Not an install record: " + std::u16string(path.Get()), __FILE__,
                  __LINE__);
    return false;
  }
  // Room for a line each, and the units of every file's line, so that the
  // lists never copy what they hold.
  items.m_files.reserve(std::min(lines.Count(), kMaxItems));
  items.m_files.ReserveUnits(lines.UnitsOf(u'F'));
  items.m_stamps.ReserveUnits(lines.UnitsOf(u'S'));
  size_t count = 0;
  CString item;
  std::u16string plain;
  // Saved name to the other extension's record, matched once all is read.
  std::unordered_map<std::u16string, CString> owners;
  while (lines.Next(line)) {
    // A file's or a folder's path goes straight into its list.
    const bool file = line[0] == u'F';
    CZorbTypedVector<CString>* list = line[0] == u'D' ? &items.m_folders : nullptr;
    std::u16string_view entry;
    const bool read =
        ++count <= kMaxItems && line.size() >= 3 && line[1] == u' ' &&
        (file ? Unescape(line.substr(2), plain, entry)
              : Unescape(line.substr(2), list != nullptr ? list->emplace_back() : item));
    if (!read) {
      // Told by its line on disk, counting the empty ones passed over.
      why = count > kMaxItems ? u"it holds more than " + RecordDigits(kMaxItems) + u" items"
                              : u"its line " + RecordDigits(lines.Number()) + u" is damaged";
      Logger::write(Logger::kError, u"Damaged install record: " + std::u16string(path.Get()),
                    __FILE__, __LINE__);
      return false;
    }
    if (file) items.m_files.push_back(entry);
    if (file || list != nullptr) continue;
    if (line[0] == u'S') {
      CZorbOS::FileStamp stamp;
      std::u16string_view stamped;
      if (ParseStamp(line, plain, stamp, stamped)) {
        items.m_stamps.push_back(stamped, stamp);
      } else {
        // A stamp that cannot be read only costs a question later.
        Logger::write(Logger::kError,
                      u"Damaged stamp in install record: " + std::u16string(path.Get()), __FILE__,
                      __LINE__);
      }
    } else if (line[0] == u'C') {
      items.m_chosenFolders.push_back(item);
    } else if (line[0] == u'R') {
      // "R <saved name> <path>": the saved name has no blank.
      const int32_t blank = item.Find(u' ');
      if (blank > 0 && blank + 1 < item.GetLength())
        items.m_replaced.push_back({item.Mid(blank + 1), item.Left(blank), CString()});
    } else if (line[0] == u'O') {
      // "O <saved name> <record>", as for "R".
      const int32_t blank = item.Find(u' ');
      if (blank > 0 && blank + 1 < item.GetLength())
        owners[ToU16(item.Left(blank))] = item.Mid(blank + 1);
    }
  }
  if (!owners.empty())
    for (InstalledItems::Replaced& replaced : items.m_replaced)
      if (const auto owner = owners.find(ToU16(replaced.m_saved)); owner != owners.end())
        replaced.m_owner = owner->second;
  return true;
}

}  // namespace

std::vector<InstallRecord::StampedFile> InstallRecord::StampFiles(const PathStore& files,
                                                                  const CString* extra,
                                                                  const StampsByPath* known) {
  std::vector<StampedFile> stamps;
  stamps.reserve(files.size() + 1);
  auto stamp = [&stamps, known](std::u16string_view path, const CString& spelled) {
    StampedFile stamped{path, {}};
    if (known != nullptr) {
      if (const auto found = known->find(path); found != known->end()) {
        stamped.m_stamp = found->second;
        stamps.push_back(stamped);
        return;
      }
    }
    if (CZorbOS::GetFileStamp(spelled, stamped.m_stamp)) stamps.push_back(stamped);
  };
  for (size_t i = 0; i < files.size(); ++i) stamp(files.View(i), files[i]);
  if (extra != nullptr) stamp(U16View(*extra), *extra);
  return stamps;
}

InstallRecord::FileChange InstallRecord::ChangeSince(const CZorbOS::FileStamp* recorded,
                                                     const CString& path) {
  if (recorded == nullptr) return FileChange::kUnknown;
  CZorbOS::FileStamp now;
  if (!CZorbOS::GetFileStamp(path, now)) return FileChange::kUnknown;
  return now == *recorded ? FileChange::kUnchanged : FileChange::kChanged;
}

CString InstallRecord::PathIn(const CString& store, const CString& descriptionName,
                              const CString& productName) {
  CZorbPath base = descriptionName;
  base.SetExtension(u"");
  CString name = base;
  // A ":" in a product's name would lead out of the store.
  CString product = productName;
  product.Replace(u':', u'_');
  if (name.GetLength() > 0 && name.GetAt(name.GetLength() - 1) == u'.')
    name = name.Left(name.GetLength() - 1);
  return WithColon(store) + name + u"." + product + u".kxi_written";
}

bool InstallRecord::Read(const CString& path, InstalledItems& items) {
  const std::shared_ptr<const InstalledItems> read = ReadShared(path);
  items = read ? *read : InstalledItems{};
  return read != nullptr;
}

std::shared_ptr<const InstalledItems> InstallRecord::ReadShared(const CString& path,
                                                                CString* refusal,
                                                                Unreadable unreadable) {
  if (refusal) refusal->Empty();
  if (path.GetLength() == 0) return nullptr;
  InstallRecordMemo* memo = InstallRecordMemo::Current();
  if (memo != nullptr)
    if (const CString refused = memo->RefusalOf(path); refused.GetLength() > 0) {
      if (refusal) *refusal = refused;
      return nullptr;
    }
  // Refused, said and kept as refused for the operation.
  auto refuse = [&](const CString& told) -> std::shared_ptr<const InstalledItems> {
    Logger::write(Logger::kError, ToU16(told), __FILE__, __LINE__);
    if (refusal) *refusal = told;
    if (memo != nullptr) memo->KeepRefusal(path, told);
    return nullptr;
  };
  auto unread = [&](const std::u16string& why) {
    CString format, text;
    if (format.LoadString(msg::kRecordUnreadable))
      text.Format(platform::RuntimeFormat(format.Get()), CZorbBusyFileHelper::ShownPath(path),
                  CString(why.c_str()));
    // Never empty: an empty refusal would be taken for none.
    return text.GetLength() > 0 ? text : CZorbBusyFileHelper::ShownPath(path);
  };
  const bool refuseUnreadable = unreadable == Unreadable::kRefused;
  if (const Kind kind = KindOf(path); kind != Kind::kFile) {
    if (kind == Kind::kNothing || !refuseUnreadable) return nullptr;
    return refuse(unread(u"it is no plain file"));
  }
  CZorbOS::FileStamp stamp;
  const bool known = memo != nullptr && CZorbOS::GetFileStamp(path, stamp);
  if (known)
    if (std::shared_ptr<const InstalledItems> kept = memo->Find(path, stamp)) return kept;
  // The store is its person's, who may cut the record short or swap it
  // while root reads it: read through the descriptor whose size is checked.
  std::string bytes;
  const filelimit::Outcome outcome =
      filelimit::ReadWhole(path.Get(), filelimit::kInstallRecord, bytes);
  if (outcome != filelimit::Outcome::kRead) {
    const CString told = filelimit::Refusal(outcome, CZorbBusyFileHelper::ShownPath(path),
                                            filelimit::kInstallRecord);
    if (told.GetLength() > 0) return refuse(told);
    if (refuseUnreadable) return refuse(unread(u"it could not be opened"));
    return nullptr;
  }
  auto read = std::make_shared<InstalledItems>();
  InstallRecordMemo::CountParse();
  if (std::u16string why; !ParseRecord(path, bytes, *read, why))
    return refuseUnreadable ? refuse(unread(why)) : nullptr;
  if (known) memo->Keep(path, stamp, read);
  return read;
}

int InstallRecord::Write(CZorbInstallTransaction& transaction, const CString& path,
                         const InstalledItems& items, const std::vector<StampedFile>& files) {
  if (path.GetLength() == 0) return -1;
  if (InstallRecordMemo* memo = InstallRecordMemo::Current()) memo->Forget(path);
  // Written as UTF-8 as it is built, a few lines at a time, into room for
  // every line at once (exact for ASCII paths): a line per installed file,
  // and the text is never held twice.
  size_t room = std::size(kHeader) + 1;
  auto roomFor = [&room](const CZorbTypedVector<CString>& list, size_t extra) {
    for (const CString& item : list) room += static_cast<size_t>(item.GetLength()) + extra;
  };
  room += items.m_files.Units() + 3 * items.m_files.size();
  roomFor(items.m_folders, 3);
  roomFor(items.m_chosenFolders, 3);
  for (const StampedFile& stamped : files) room += stamped.m_path.size() + 48;
  room += items.m_stamps.Units() + 48 * items.m_stamps.size();
  std::string bytes;
  bytes.reserve(room);
  std::u16string lines;
  lines.reserve(kLinesPerPart + 512);
  // A part ends only at a line's end, never inside a surrogate pair.
  auto flush = [&bytes, &lines](size_t least) {
    if (lines.size() < least) return true;
    const bool encoded = CZorbXmlFile::AppendEncoded(
        lines.data(), static_cast<uint32_t>(lines.size()), CZorbUnicodeConverter::kUTF8, bytes);
    lines.clear();
    return encoded;
  };
  bool encoded = true;
  lines += kHeader;
  lines += u'\n';
  auto line = [&lines, &flush, &encoded](const char16_t* kind, std::u16string_view item) {
    lines += kind;
    Escape(item, lines);
    lines += u'\n';
    encoded &= flush(kLinesPerPart);
  };
  for (size_t i = 0; i < items.m_files.size(); ++i) line(u"F ", items.m_files.View(i));
  for (const CString& folder : items.m_folders) line(u"D ", U16View(folder));
  for (const InstalledItems::Replaced& replaced : items.m_replaced) {
    lines += u"R ";
    lines.append(U16View(replaced.m_saved));
    lines += u' ';
    Escape(U16View(replaced.m_path), lines);
    lines += u'\n';
    if (replaced.m_owner.GetLength() == 0) continue;
    lines += u"O ";
    lines.append(U16View(replaced.m_saved));
    lines += u' ';
    Escape(U16View(replaced.m_owner), lines);
    lines += u'\n';
    encoded &= flush(kLinesPerPart);
  }
  for (const CString& folder : items.m_chosenFolders) line(u"C ", U16View(folder));
  auto number = [&lines](auto value) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    char16_t units[sizeof digits + 1];
    size_t count = 0;
    for (const char* digit = digits; digit != end; ++digit)
      units[count++] = static_cast<char16_t>(*digit);
    units[count++] = u' ';
    lines.append(units, count);
  };
  // "S <size> <seconds> <nanoseconds> ", the numbers in decimal.
  auto stampLine = [&](const CZorbOS::FileStamp& stamp, std::u16string_view item) {
    lines += u"S ";
    number(stamp.size);
    number(stamp.seconds);
    number(stamp.nanoseconds);
    Escape(item, lines);
    lines += u'\n';
    encoded &= flush(kLinesPerPart);
  };
  for (const StampedFile& stamped : files) stampLine(stamped.m_stamp, stamped.m_path);
  for (size_t i = 0; i < items.m_stamps.size(); ++i)
    stampLine(items.m_stamps.StampAt(i), items.m_stamps.PathAt(i));
  encoded &= flush(0);
  if (!encoded) return -1;
  return transaction.Add(new CInstallWriteTextFile(path, std::move(bytes))) == 0 ? 0 : -1;
}
