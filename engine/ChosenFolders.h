#pragma once

// The folders a person chose for an extension's tokens: in this run, or
// when the extension was installed (kept with its install record). The
// extension's destinations may lead below them, another extension's never.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "foundation/CString.h"
#include "foundation/CZorbTypedVector.h"

class CZorbExtension;
class CZorbPlexar;
class CZorbProduct;

class ChosenFolders {
 public:
  using Folders = CZorbTypedVector<CString>;

  // The description's file name of the extension folded to lower case:
  // the folders of an extension are found by it. Empty for none.
  static std::u16string KeyOf(const CZorbExtension* extension);
  // Whether a relative colon path stays where it is put: no empty name
  // (which climbs in the program's path form), no "." or "..".
  static bool StaysBelow(std::u16string_view relative);

  // A folder a person chose (in a dialog or on the command line) for the
  // extension; an empty folder or no extension adds nothing.
  void Add(const CString& folder, const CZorbExtension* extension);
  // Forgets the folders chosen in this run; an operation starts with the
  // folders its person chose. The recorded ones stay while their
  // operation runs.
  void Clear();
  // Chosen in this run, or recorded, for the extension (ignoring case and
  // a trailing ":").
  bool IsChosen(const CString& folder, const CZorbExtension* extension) const;
  // Whether below holds for a folder chosen or recorded for the extension.
  // Asked for every file: the key is made only where some extension has
  // folders.
  template <class Below>
  bool AnyFolder(const CZorbExtension* extension, const Below& below) const {
    if (m_chosen.empty() && m_recorded.empty()) return false;
    const std::u16string key = KeyOf(extension);
    for (const auto* kept : {&m_chosen, &m_recorded})
      if (auto found = kept->find(key); found != kept->end())
        for (const CString& folder : found->second)
          if (below(folder)) return true;
    return false;
  }

  // The folders recorded for the extension of that key, kept while an
  // operation on it runs: false, and nothing kept, for none or where an
  // outer operation on the same extension keeps its own.
  bool Record(const std::u16string& key, const Folders& folders);
  void ForgetRecorded(const std::u16string& key);

 private:
  // By KeyOf of the extension they were chosen for.
  std::map<std::u16string, Folders> m_chosen;
  std::map<std::u16string, Folders> m_recorded;
};

// While it lives, the folders a person chose when the extension was
// installed in the product (kept with its install record) are trusted for
// destinations of that extension only. Where the record keeps none (it is
// missing, damaged or of the older form), the description copy's
// definition of a token is taken for the person's choice only where the
// kept package's own description (kept() loads it, null when there is
// none; asked at most once) leaves that token undefined: Unrecorded(). A
// look-up that only keeps files (anyDefinition) takes every definition of
// a folder.
class RecordedFolders {
 public:
  using KeptDescription = std::function<const CZorbExtension*()>;
  RecordedFolders(CZorbPlexar& engine, const CZorbProduct* product, const CZorbExtension* extension,
                  const KeptDescription& kept = nullptr, bool anyDefinition = false);
  ~RecordedFolders();
  RecordedFolders(const RecordedFolders&) = delete;
  RecordedFolders& operator=(const RecordedFolders&) = delete;
  const ChosenFolders::Folders& Folders() const { return m_folders; }
  // Taken from the description copy, not from the record: what lies there
  // is the extension's only where it has the package's bytes.
  bool Unrecorded() const { return m_unrecorded; }
  // A description copy holds no double quote: a token's definition that
  // is a recorded folder with apostrophes in their place becomes that
  // folder again.
  void GiveBackQuotes(CZorbExtension& extension) const;

 private:
  ChosenFolders& m_chosen;
  std::u16string m_key;
  ChosenFolders::Folders m_folders;
  bool m_added = false;
  bool m_unrecorded = false;
};
