#pragma once

// Journals of interrupted operations written as the program writes them,
// for tests that plant one: what a start then does with it is the point.
//
//   testsupport::PlantedJournal journal("1234-0a0b0c0d");
//   journal.folder(u"Disk:Users:ann:site");
//   journal.step({u"Z", u"Disk:Users:ann:site:keep.txt"});
//   journal.writeIn(folder);  // <folder>/1234-0a0b0c0d-00000001.journal
//
// Each line is its fields joined by tabs ("%", tab and line ends written
// as %XX) followed by a tab and the CRC-32 of those bytes in eight
// lower-case hexadecimal digits.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/Utf.h"

namespace testsupport {

class PlantedJournal {
 public:
  // process: the name of the dead process's lock and work folder in the
  // temporary root ("<pid>-<8 hex digits>").
  explicit PlantedJournal(std::string process, std::u16string operation = u"install of Tool.yxp",
                          std::u16string header = u"PlexarJournal 2")
      : m_process(std::move(process)) {
    line({header, u"4242", operation});
  }

  // A folder below which the operation may change things.
  PlantedJournal& folder(const std::u16string& path) { return line({u"O", path}); }
  // The next step's undo actions.
  PlantedJournal& step(const std::vector<std::u16string>& actions) {
    std::vector<std::u16string> fields{u"S", ToU16(std::to_string(++m_steps))};
    fields.insert(fields.end(), actions.begin(), actions.end());
    return line(fields);
  }
  PlantedJournal& line(const std::vector<std::u16string>& fields) {
    std::string text;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) text += '\t';
      for (const char c : Utf8(fields[i])) {
        if (c == '%')
          text += "%25";
        else if (c == '\t')
          text += "%09";
        else if (c == '\n')
          text += "%0A";
        else if (c == '\r')
          text += "%0D";
        else
          text += c;
      }
    }
    m_text += text + "\t" + Hex(Crc32(text)) + "\n";
    return *this;
  }

  // The file's name and bytes.
  std::string name() const { return m_process + "-00000001.journal"; }
  const std::string& text() const { return m_text; }
  // Writes it into folder (which exists); its path.
  std::string writeIn(const std::string& folder) const {
    const std::string path = folder + "/" + name();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << m_text;
    return path;
  }

  static std::u16string ToU16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
  }

 private:
  // As the journal writes a field: an unpaired surrogate as U+FFFD.
  static std::string Utf8(const std::u16string& text) { return platform::utf16ToUtf8Lossy(text); }
  static uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : bytes) {
      crc ^= byte;
      for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
  }
  static std::string Hex(uint32_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4) out[static_cast<size_t>(i)] = digits[value & 15u];
    return out;
  }

  std::string m_process;
  std::string m_text;
  int m_steps = 0;
};

}  // namespace testsupport
