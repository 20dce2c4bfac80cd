#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/CZorbString.h"
#include "foundation/CZorbTypedList.h"
#include "foundation/CZorbXmlObject.h"

// A whole XML document bound to a text encoding; the base of every file
// model, each of which supplies Load.
class CZorbXmlFile : public CZorbXmlObject {
 public:
  CZorbXmlFile();
  CZorbXmlFile(const CZorbXmlFile& other);
  CZorbXmlFile& operator=(const CZorbXmlFile& other);
  ~CZorbXmlFile() override;

  using CZorbXmlObject::Save;
  // Writes BuildXml from level 0 through DoSave; -1 (the file untouched) for
  // a tree nested deeper than kMaxDepth. Never throws.
  [[nodiscard]] virtual int Save(const char16_t* path);
  // What a save gives (the file untouched) when the document would be
  // larger than m_largestDocument.
  static constexpr int kSaveTooLarge = -2;
  // Reads the document at path into this object; 0 or a non-zero code.
  // Models may add messages to the list, which may be null.
  virtual int Load(const char16_t* path, CZorbTypedList<CZorbString>* messages) = 0;

  // Writes the byte-order mark of m_encoding and the text in it to path.
  // The file is replaced as one step: a temporary sibling is written,
  // flushed and renamed over it, so any failure leaves the old file as it
  // was and gives -1. A read-only file is made writable first; a new file
  // gets the type 'TEXT' and creator 'ttxt'.
  [[nodiscard]] int DoSave(const char16_t* path, const CZorbString& text);

  // DoSave with an encoding of the caller's.
  [[nodiscard]] static int WriteDocument(const char16_t* path, const CString& text,
                                         uint32_t encoding);
  // Logs why nothing was saved to path; -1.
  static int RefuseSave(const char16_t* path, const std::string& why);
  // The same, with the encoding's byte-order mark only when byteOrderMark
  // is set (a host's file keeps the form it had). folderSyncError, when
  // given, gets the errno of the folder's flush after the rename (0 when
  // it was flushed); a save that gave 0 has its new file in place either way.
  // A document of more than largest bytes (when it is above 0) is not
  // written: kSaveTooLarge.
  [[nodiscard]] static int WriteDocument(const char16_t* path, const CString& text,
                                         uint32_t encoding, bool byteOrderMark,
                                         int* folderSyncError = nullptr, int64_t largest = 0);

  // The same for a text the caller gives up: it is freed once encoded, so
  // a large document is not held in both forms while it is written.
  [[nodiscard]] static int WriteDocument(const char16_t* path, std::u16string&& text,
                                         uint32_t encoding, bool byteOrderMark);

  // Writes bytes already encoded as WriteDocument writes them, and gives
  // what it gives.
  [[nodiscard]] static int WriteBytes(const char16_t* path, std::string_view bytes,
                                      int* folderSyncError = nullptr);
  // Where a streamed save's bytes go, a part at a time: 0, or the errno
  // that failed the write (nothing more is written then).
  using ByteSink = std::function<int(std::string_view part)>;
  // Writes as WriteBytes does the bytes produce hands to its sink, so that
  // a large document is never held whole. produce gives true once it gave
  // them all; false fails the save, the file as it was, with why logged
  // (nothing for an empty why: a cancel). A failed write is logged as
  // WriteBytes logs it.
  [[nodiscard]] static int WriteStreamed(
      const char16_t* path,
      const std::function<bool(const ByteSink& sink, std::string& why)>& produce,
      int* folderSyncError = nullptr);
  // Bytes become the byte-order mark of encoding when byteOrderMark is set,
  // else nothing: what a document's bytes start with.
  static void StartDocument(uint32_t encoding, bool byteOrderMark, std::string& bytes);
  // Appends length units in encoding, as WriteDocument writes them (no
  // byte-order mark), to bytes; false, bytes as they were, where the
  // encoding has no converter. A text encoded in parts reads the same as
  // encoded whole when no part ends inside a surrogate pair.
  static bool AppendEncoded(const char16_t* units, uint32_t length, uint32_t encoding,
                            std::string& bytes);

  // Asked now and then while a large host file is read or written: true
  // stops the work, which then fails and leaves the file as it was (the
  // operation it serves was cancelled). Unset, never; copies have none.
  std::function<bool()> m_cancelled;

  // The declaration line as read; models that keep it write it first.
  CString m_xmlDecl;
  // The encoding Save writes.
  uint32_t m_encoding;

 protected:
  // The most bytes DoSave writes, 0 for any: a model whose reader takes no
  // more never writes a file it could not read back. Not copied.
  int64_t m_largestDocument = 0;
};
